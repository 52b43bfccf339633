#pragma once

// The eight adjacent pixels, always in this order: columns outer, rows inner, centre skipped.
// Index 0 is (x-1, y-1), index 7 is (x+1, y+1). Detection and interpolation depend on it for ties.
struct PixelOffset {
    int dx;
    int dy;
};
inline constexpr PixelOffset kNeighborOffsets[8] = {
    {-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1},
};

// Intensities of the eight adjacent pixels of (x, y), in neighbour order; `intensity` is a
// callable (x, y) -> int.
template <typename Intensity>
void readNeighborIntensities(const Intensity& intensity, int x, int y, int values[8])
{
    for (int n = 0; n < 8; ++n)
        values[n] = intensity(x + kNeighborOffsets[n].dx, y + kNeighborOffsets[n].dy);
}

// Visits the 8 * radius pixels at Chebyshev distance `radius` from (x, y), columns ascending in the
// outer loop and rows ascending in the inner loop. `visit(i, j)` returns false to stop the walk;
// the walk returns false when it was stopped.
template <typename Visit>
bool walkRing(int x, int y, int radius, Visit&& visit)
{
    for (int i = x - radius; i <= x + radius; ++i) {
        if (i == x - radius || i == x + radius) {
            for (int j = y - radius; j <= y + radius; ++j)
                if (!visit(i, j))
                    return false;
        } else {
            if (!visit(i, y - radius) || !visit(i, y + radius))
                return false;
        }
    }
    return true;
}
