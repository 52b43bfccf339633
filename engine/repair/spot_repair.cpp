/*
 * Builds the new samples for a spot and writes them into the image. interpolateSpot widens the
 * spot by its smear width into one box and fills that box into a scratch BoxSamples, using the
 * interpolation kind bound in the run state and reading only the ring of pixels one outside the
 * box. It then copies back only the spot's own pixels into a SpotRepair, so the smeared pixels are
 * read around but never written. writeSpotRepair later puts those samples into the image row by
 * row.
 */
#include "repair/spot_repair.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/image_rows.h"
#include "repair/intensity.h"

namespace {

// The samples of a box of up to kLargestBoxSide pixels a side, row by row.
constexpr int kLargestBoxSide = SpotRepair::kLargestSide + 2 * kLargestSmearWidth;
// Samples sit at a fixed stride of kLargestBoxSide pixels per row, whatever the box's real width,
// so a 3 x 3 box uses only the first three pixels of each of its first three rows.
struct BoxSamples {
    PixelBox box;
    std::array<std::uint8_t, kLargestBoxSide * kLargestBoxSide * 3> samples{};
};

// The box must already be set and (x, y) must lie inside it; for example, (left + 2, top + 1)
// lands at byte 3 * (1 * 6 + 2) = 24.
std::uint8_t* sampleOf(BoxSamples& repair, int x, int y)
{
    const PixelBox& box = repair.box;
    return repair.samples.data() + 3 * static_cast<std::size_t>((y - box.top) * kLargestBoxSide + x - box.left);
}

// A pixel of the ring one pixel outside the box, reached from (x, y) in the box by stepping (dx, dy).
struct RingPoint {
    int x;
    int y;
    int steps;
};

// Starting inside the box, the walk always takes at least one step. It stops on the first pixel
// outside, which is a ring pixel even on a diagonal, because both coordinates move by one per
// step.
RingPoint stepOut(const PixelBox& box, int x, int y, int dx, int dy)
{
    int steps = 0;
    while (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) {
        x += dx;
        y += dy;
        ++steps;
    }
    return {x, y, steps};
}

// The four lines through a pixel, as one step each: vertical, horizontal, diagonal, anti-diagonal.
// On equal merit the earlier line wins.
constexpr int kLineSteps[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};

// With first.steps = 1 and second.steps = 3, the result is (3a + b + 2) / 4, so `a` counts three
// quarters. The sum of the steps is never 0, because each stepOut takes at least one step.
void writeMeanOfPair(const ImageRows& image, RingPoint first, RingPoint second, std::uint8_t* out)
{
    // Weighted by closeness, so that a pixel next to one side takes mostly that side's value.
    const int total = first.steps + second.steps;
    const std::uint8_t* a = image.pixel(first.x, first.y);
    const std::uint8_t* b = image.pixel(second.x, second.y);
    for (int channel = 0; channel < 3; ++channel)
        out[channel] =
            static_cast<std::uint8_t>((a[channel] * second.steps + b[channel] * first.steps + total / 2) / total);
}

template <typename Fill>
void forEachPixel(BoxSamples& repair, Fill&& fill)
{
    for (int y = repair.box.top; y <= repair.box.bottom; ++y)
        for (int x = repair.box.left; x <= repair.box.right; ++x)
            fill(x, y, sampleOf(repair, x, y));
}

// The ring around the box: the pixels one out, in walking order.
template <typename Visit>
void visitRing(const PixelBox& box, Visit&& visit)
{
    // The top and bottom rows include the corners, and the side columns skip them, so each of the
    // 2 * width + 2 * height + 4 ring pixels is visited once.
    for (int x = box.left - 1; x <= box.right + 1; ++x) {
        visit(x, box.top - 1);
        visit(x, box.bottom + 1);
    }
    for (int y = box.top; y <= box.bottom; ++y) {
        visit(box.left - 1, y);
        visit(box.right + 1, y);
    }
}

}  // namespace

SpotRepair interpolateSpot(const RunState& state, const ImageRows& image, PixelBox spot, int smearWidth)
{
    // The spot and its smear are interpolated as one box from the ring right outside it; the
    // smear's own values are then dropped.
    const PixelBox box{spot.left - smearWidth, spot.top - smearWidth, spot.right + smearWidth,
                       spot.bottom + smearWidth};
    BoxSamples repair;
    repair.box = box;
    withIntensityOf(state, image, [&](const auto& intensity) {
        switch (state.interpolationKind) {
        case InterpolationKind::BorderAverage: {
            int sums[3] = {0, 0, 0};
            int count = 0;
            visitRing(box, [&](int x, int y) {
                for (int channel = 0; channel < 3; ++channel)
                    sums[channel] += image.pixel(x, y)[channel];
                ++count;
            });
            forEachPixel(repair, [&](int, int, std::uint8_t* out) {
                for (int channel = 0; channel < 3; ++channel)
                    out[channel] = static_cast<std::uint8_t>((sums[channel] + count / 2) / count);
            });
            break;
        }
        case InterpolationKind::Border2Point:
            forEachPixel(repair, [&](int x, int y, std::uint8_t* out) {
                int best = 0;
                int bestDifference = 0;
                for (int line = 0; line < 4; ++line) {
                    const RingPoint a = stepOut(box, x, y, -kLineSteps[line][0], -kLineSteps[line][1]);
                    const RingPoint b = stepOut(box, x, y, kLineSteps[line][0], kLineSteps[line][1]);
                    const int difference = std::abs(intensity(a.x, a.y) - intensity(b.x, b.y));
                    if (line == 0 || difference < bestDifference) {
                        best = line;
                        bestDifference = difference;
                    }
                }
                writeMeanOfPair(image, stepOut(box, x, y, -kLineSteps[best][0], -kLineSteps[best][1]),
                                stepOut(box, x, y, kLineSteps[best][0], kLineSteps[best][1]), out);
            });
            break;
        case InterpolationKind::SobelEdge2Point: {
            // The ring's gradient across the box; the pair lies along the edge, across the gradient.
            int gradientX = 0;
            int gradientY = 0;
            for (int y = box.top - 1; y <= box.bottom + 1; ++y)
                gradientX += intensity(box.right + 1, y) - intensity(box.left - 1, y);
            for (int x = box.left - 1; x <= box.right + 1; ++x)
                gradientY += intensity(x, box.bottom + 1) - intensity(x, box.top - 1);
            // For example, gradientX = 10 and gradientY = 3 give the vertical line, since 10 > 6.
            // gradientX = 4 and gradientY = 6 fail that test but pass 8 >= 6, and their equal
            // signs pick the anti-diagonal. With both sums 0, the pair stays horizontal.
            int line = 1;  // horizontal, for a vertical gradient or none
            if (std::abs(gradientX) > 2 * std::abs(gradientY))
                line = 0;
            else if (std::abs(gradientX) * 2 >= std::abs(gradientY) && gradientX != 0)
                line = (gradientX > 0) == (gradientY > 0) ? 3 : 2;
            forEachPixel(repair, [&](int x, int y, std::uint8_t* out) {
                writeMeanOfPair(image, stepOut(box, x, y, -kLineSteps[line][0], -kLineSteps[line][1]),
                                stepOut(box, x, y, kLineSteps[line][0], kLineSteps[line][1]), out);
            });
            break;
        }
        case InterpolationKind::NeighborMedian: {
            struct RingPixel {
                int intensity;
                int x;
                int y;
            };
            // The largest ring, around a 6 x 6 box, has 2 * 6 + 2 * 6 + 4 = 28 pixels, which is
            // exactly this capacity.
            std::array<RingPixel, 4 * kLargestBoxSide + 4> ring;
            std::size_t count = 0;
            visitRing(box, [&](int x, int y) { ring[count++] = {intensity(x, y), x, y}; });
            // For an even count this is the upper of the two middle ranks. Ties in intensity are
            // broken by row and then column, so the same ring always yields the same pixel.
            const auto middle = ring.begin() + static_cast<std::ptrdiff_t>(count / 2);
            std::nth_element(ring.begin(), middle, ring.begin() + static_cast<std::ptrdiff_t>(count),
                             [](const RingPixel& a, const RingPixel& b) {
                                 return a.intensity != b.intensity ? a.intensity < b.intensity
                                                                   : (a.y != b.y ? a.y < b.y : a.x < b.x);
                             });
            // All three channels of the chosen ring pixel are copied, so the whole box takes one
            // existing colour rather than a blend.
            const std::uint8_t* chosen = image.pixel(middle->x, middle->y);
            forEachPixel(repair, [&](int, int, std::uint8_t* out) { std::copy(chosen, chosen + 3, out); });
            break;
        }
        case InterpolationKind::Border4Point:
        case InterpolationKind::Other:
            forEachPixel(repair, [&](int x, int y, std::uint8_t* out) {
                const RingPoint left = stepOut(box, x, y, -1, 0), right = stepOut(box, x, y, 1, 0);
                const RingPoint top = stepOut(box, x, y, 0, -1), bottom = stepOut(box, x, y, 0, 1);
                // Each line weighs by how short it is: the nearer sides know the pixel best.
                const int across = left.steps + right.steps;
                const int down = top.steps + bottom.steps;
                for (int channel = 0; channel < 3; ++channel) {
                    const int horizontal = image.pixel(left.x, left.y)[channel] * right.steps +
                                           image.pixel(right.x, right.y)[channel] * left.steps;
                    const int vertical = image.pixel(top.x, top.y)[channel] * bottom.steps +
                                         image.pixel(bottom.x, bottom.y)[channel] * top.steps;
                    // `horizontal / across` is the closeness-weighted mean across the box, and
                    // likewise for `vertical / down`. Each mean is weighted by the other line's
                    // length. For example, across = 7 and down = 3 give the vertical mean 7/10 of
                    // the result.
                    const double value = (static_cast<double>(horizontal) / across * down +
                                          static_cast<double>(vertical) / down * across) /
                                         (across + down);
                    out[channel] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(value + 0.5), 0, 255));
                }
            });
            break;
        }
    });
    // The smear pixels were filled only so the spot's values come from the outer ring. Their
    // values end here, and the spot is repacked at the SpotRepair stride of kLargestSide.
    SpotRepair spotRepair;
    spotRepair.box = spot;
    for (int y = spot.top; y <= spot.bottom; ++y)
        for (int x = spot.left; x <= spot.right; ++x)
            std::copy_n(sampleOf(repair, x, y), 3,
                        spotRepair.samples.data() +
                            3 * static_cast<std::size_t>((y - spot.top) * SpotRepair::kLargestSide + x - spot.left));
    return spotRepair;
}

int writeSpotRepair(const SpotRepair& repair, ImageRows& image)
{
    const PixelBox& box = repair.box;
    for (int y = box.top; y <= box.bottom; ++y) {
        const std::uint8_t* from =
            repair.samples.data() + 3 * static_cast<std::size_t>((y - box.top) * SpotRepair::kLargestSide);
        // Each row of the repair is written as 3 * width contiguous bytes starting at the box's
        // left pixel of that row of the image.
        std::copy(from, from + 3 * box.width(), image.pixel(box.left, y));
    }
    // The count is the box area, for example 4 for a 2 x 2 spot, whether or not any sample
    // actually changed.
    return box.width() * box.height();
}
