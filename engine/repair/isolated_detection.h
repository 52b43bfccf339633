#pragma once

#include <cstdint>
#include <vector>

#include "common/run_state.h"
#include "repair/spot_repair.h"

class ImageRows;

// Isolated Pixel Detection (see DetectionFunction): finds pixels and blocks of up to 2 x 2 pixels
// that stand out alone from their surroundings, in any one colour channel or in all of them, and
// leaves alone what optics can make: texture, edges and lines, and spots whose brightness spreads
// into their neighbours as a lens blur does (stars, point lights, highlights).
//
// In R, G, B or luma (YCbCr samples are converted), the pixel must stand `threshold` levels above
// the fourth-largest of its eight neighbours, and well above the spread of the five smallest; or, in
// luma where those five lie within a few levels, twice their spread, clear of every neighbour, and
// `threshold` above most of the calm pixels two and three steps out (a faint defect whose colour
// 4:2:0 coding spread thin).
// The neighbours within half of its rise form its spot, which must fit in a 2 x 2 block and be
// sharp: the ring right around it may carry only a small part of its rise above the surroundings
// (the rings 2 to detectionRadius + 1 pixels out), as no lens blur leaves it, or, where the
// surroundings slope or carry a ridge, the ring must not fall off both across and down. The shape
// is judged in luma, where JPEG keeps a hot pixel sharp, or else in the channel itself. In a colour
// channel, the spot must then rise `threshold` levels above the surroundings' median and either
// threshold / 2 times their robust spread (in a single photograph with no pixel of them risen nine
// tenths as far: texture repeats itself), or stand clear of their brightest pixel by 4 x
// `threshold` and a third of its rise. Where none of that finds a spot in YCbCr samples whose chroma
// is subsampled (RunState::chromaCell), the pixel's chroma cell may: its Cb or Cr stands out from
// the eight cells around, and the spot rises a little in luma, sharp and without a peer there.
// The score is the largest such rise, in levels; 0 when none passes.
// Reads up to isolatedDetectionReach(detectionRadius) pixels away.
int isolatedPixelDetection(const RunState& state, const ImageRows& image, int threshold, int x, int y);

// The score of isolatedPixelDetection and the spot that earned it: the pixel and those of its
// neighbours that rose with it (the box is unset when the score is 0). `rows`, when given, may hold
// the pixel's surroundings already converted by markIsolatedCandidates for this image.
struct ColourRowPlanes;
struct IsolatedSpot {
    int score = 0;
    PixelBox box;
};
// How a spot is judged. In a single photograph every rule applies: a spot is refused when one pixel
// right around it rises half as high (a line or an edge running on), and a channel must rise well
// clear of its neighbours' spread before the surroundings are weighed. Votes over many photographs
// already drop texture: there the line rule would cost defects that JPEG smeared into a neighbour,
// the neighbours' spread is asked less, and the ring around a spot must stay low all round; the
// pixel must rise in some channel above the eight pixels two steps away, a little further clear of
// their spread than of its neighbours', which drops much of the fine noise that the lower spread
// lets through.
enum class SpotJudging { SinglePhotograph, AcrossPhotographs };
// `marked` tells that markIsolatedCandidates marked the pixel, judging the same way at this
// threshold with at least two rows held around it: the rise two steps out that it then tests across
// photographs is not tested again.
IsolatedSpot findIsolatedSpot(const RunState& state, const ImageRows& image, int threshold, int x, int y,
                              const ColourRowPlanes* rows = nullptr,
                              SpotJudging judging = SpotJudging::SinglePhotograph, bool marked = false);

// How far from a pixel Isolated Pixel Detection reads for a given detection radius.
constexpr int isolatedDetectionReach(int detectionRadius)
{
    return detectionRadius + 2;
}

// How far from a pixel the primary detection bound in `state` reads: detectionRadius (Border
// Detection, and at least the 1 of Neighbor Detection), or the reach above.
inline int detectionReach(const RunState& state)
{
    if (state.primaryDetectionKind == DetectionKind::IsolatedPixel)
        return isolatedDetectionReach(state.detectionRadius);
    return state.detectionRadius;
}

// A pixel's lift: how far it stands above its eight neighbours, in the colour channel (R, G or B)
// where it rises most: its rise over the fourth-largest of them in kLiftPerSpread-ths of their
// spread (the fourth-largest less the smallest, taken as at least kLiftLeastSpread levels, so that
// flat surroundings do not magnify noise), clamped to kLeastLift .. kMostLift, so that no one
// photograph decides a sum. The weak evidence that learning sums over the photographs in which a
// position did not stand out. Luma, a blend of the three, takes no part: without it the benchmark
// series (bench/quality/learn_series, seeds 1 to 5 of both kinds) held the same defect pixels save
// one more on one series and one fewer on another, left fewer blocks empty, and the screen need
// not rank luma's neighbours at every pixel.
inline constexpr int kLiftPerSpread = 16;
inline constexpr int kLeastLift = -2 * kLiftPerSpread;
inline constexpr int kMostLift = 4 * kLiftPerSpread;
inline constexpr int kLiftLeastSpread = 6;

// The R, G, B and luma planes of the last rows that markIsolatedCandidates read, so that each row
// is converted once. Valid while the rows do not change: one per band of a sweep, like the
// IntensityWindow that holds it.
struct ColourRowPlanes {
    std::vector<std::int16_t> samples;  // row r in slot r % slotCount(), four planes of `width` each
    std::vector<int> rowInSlot;
    std::vector<std::int16_t> rises, spreads;     // per colour channel, while markIsolatedCandidates measures lifts
    std::vector<std::uint8_t> risingTwoStepsOut;  // per pixel, while it screens across photographs
    // The chroma cells that markColourCellCandidates weighed last.
    struct ChromaCellRows {
        std::vector<std::uint8_t> standingOut;  // per cell of row `row`, from `firstCell` on
        int row = -1, firstCell = 0;
        // Cb and Cr of the cells `from` .. `from` + `count` - 1 of three rows of cells, row r in slot r % 3.
        std::vector<std::int16_t> chroma;
        int heldRows[3] = {-1, -1, -1};
        int from = 0, count = 0;
    };
    ChromaCellRows chromaCells;
    int width = 0;
    bool ycbcr = false;  // how the samples were read

    int slotCount() const { return static_cast<int>(rowInSlot.size()); }
    bool holds(int row) const { return heldPlanes(row) != nullptr; }
    // Row `row` of a channel (0 .. 2 for R, G, B, 3 for luma); the row must be held.
    const std::int16_t* plane(int row, int channel) const { return samples.data() + offset(row, channel); }
    // Row `row` of the first channel, the others following `width` apart; null when it is not held.
    const std::int16_t* heldPlanes(int row) const
    {
        if (row < 0 || rowInSlot.empty())
            return nullptr;
        const int slot = row % slotCount();
        return rowInSlot[static_cast<std::size_t>(slot)] == row
                   ? samples.data() + static_cast<std::size_t>(4 * slot) * static_cast<std::size_t>(width)
                   : nullptr;
    }
    std::int16_t* plane(int row, int channel) { return samples.data() + offset(row, channel); }

private:
    std::size_t offset(int row, int channel) const
    {
        return static_cast<std::size_t>(4 * (row % slotCount()) + channel) * static_cast<std::size_t>(width);
    }
};

// Marks kFirstCandidate and kSecondCandidate in flags[first .. last] of row y (leaving the other
// flags) on the pixels of YCbCr samples whose chroma cell stands out, where findIsolatedSpot in a
// single photograph may find a colour defect that no test of the pixel's own finds. `ycbcr` tells
// how the samples are to be read, as the detection does. Nothing for RGB samples, or when the
// chroma is stored in full or in cells wider or higher than 2.
// `planes` keeps the cells of the last row of cells weighed, as the rows of a cell share them.
void markColourCellCandidates(const ImageRows& image, bool ycbcr, ChromaCell cell, int y, int first, int last,
                              std::uint8_t* flags, ColourRowPlanes& planes);

// Marks, in flags[first .. last] of row y, kFirstCandidate and kSecondCandidate (see
// CandidateScreen) on every pixel where a channel (R, G, B or luma) rises by the threshold as
// isolatedPixelDetection requires first: a superset of what it (or findIsolatedSpot judging the
// same way) scores above 0 with that threshold. `ycbcr` tells how the samples are to be read, as the detection does.
// The rows y - rowsAround .. y + rowsAround (those in the image) are left converted in `planes`, for findIsolatedSpot;
// rows are to come in increasing y. With `lifts`, also measures every pixel's lift into lifts[first .. last]
// (see kLiftPerSpread), from the same neighbour ranks.
void markIsolatedCandidates(const ImageRows& image, bool ycbcr, int y, int firstThreshold, int secondThreshold,
                            int first, int last, std::uint8_t* flags, ColourRowPlanes& planes, int rowsAround = 1,
                            SpotJudging judging = SpotJudging::SinglePhotograph, std::int8_t* lifts = nullptr);
