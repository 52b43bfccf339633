#include "repair/isolated_detection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "common/image_rows.h"
#include "common/vector_loop.h"
#include "repair/candidate_flags.h"
#include "repair/detection_rules.h"
#include "repair/intensity.h"
#include "repair/neighborhood.h"

namespace {

// The share of the spot's rise that the ring right around it may carry on average, beyond what the
// surroundings' noise explains. Measured on JPEGs of quality 75 to 95: the ring around a hot pixel
// or 2 x 2 block carries 0.06 at most (JPEG ringing averages out around it), the ring around a
// star of sigma 0.6 pixels centred on a pixel corner 0.09, and more for wider or centred stars.
constexpr double kLargestHaloShare = 0.065;
// The share of the spot's rise that any one pixel of the ring right around it may carry: JPEG
// leaves a hot pixel's neighbours well below it, while a line or an edge carries on at its level.
constexpr double kLargestRingPeakShare = 0.5;
// A spot must rise at least this many levels to be judged sharp.
constexpr int kLeastRise = 2;
// Below this many times the threshold, a spot's rise is not far above the ringing that JPEG coding
// leaves around it (several levels at quality 92), so a pixel of the ring right around it that
// carries over half of the rise (kLargestRingPeakShare) may be ringing rather than a line or an
// edge: it counts as one only where the pixel one step further out carries on at half its height.
constexpr int kFaintRiseThresholds = 2;
// A spot in busy surroundings still counts when it stands kClearanceThresholds times the threshold
// above the brightest of them, and that clearance is at least 1 / kClearanceShares of its rise.
constexpr int kClearanceThresholds = 4;
constexpr int kClearanceShares = 3;
// A pixel or a 2 x 2 block beside an edge or a line counts in a single photograph when it stands
// kClearSpotThresholds times the threshold above all the pixels around it in brightness, even where
// their spread fails the neighbour test, and that clearance is kClearRoughness times the roughness of
// the ring two steps out (roughnessTwoStepsOut): an edge or a line leaves that ring smooth but where
// it crosses, while texture that raises single pixels that far roughens all of it.
constexpr int kClearSpotThresholds = 6;
constexpr int kClearRoughness = 3;
// Texture repeats itself, a defect stands alone: in a single photograph a spot is texture when a
// pixel of its surroundings rises above their median by more than kPeerShare of the spot's own rise
// in the same channel. On the quality benchmark (bench/run_quality.sh, seeds 0 to 3) this leaves
// about 30 % fewer pixels changed elsewhere, most of them on foliage, at 0.2 points fewer defects
// fixed on the photographs (0.5 to 0.8 in all); shares of 0.6 and 0.75 cost more defects for each
// change saved, 1.0 and 1.2 saved less.
constexpr double kPeerShare = 0.9;
// A defect of one colour in a JPEG whose chroma is subsampled keeps its brightness sharp in luma
// but spreads its colour over its chroma cell (ChromaCell), where the texture of the luma hides it
// in R, G and B. The chroma of a photograph is calm at that scale, so the cell stands out there: in
// Cb or Cr it lies kLeastCellBump levels and kCellBumpSpreads robust spreads away from the median of
// the eight cells around it. In a single photograph such a cell holds a spot when one of its pixels
// stands kLeastCellSpike levels above the fourth-largest of its neighbours in luma, no pixel right
// around the spot rises half as far (a line or an edge) and none of its surroundings has risen nine
// tenths as far (kPeerShare). On the quality benchmark (bench/run_quality.sh, seeds 0 to 3) this
// fixes 0.2 to 0.6 points more defect pixels, most of them coloured 2 x 2 blocks, for 4 or 5 more
// pixels changed elsewhere per million.
constexpr int kLeastCellBump = 14;
constexpr int kCellBumpSpreads = 5;
constexpr int kLeastCellSpike = 4;
// MAD times this is the standard deviation of normally distributed values.
constexpr double kMadToSpread = 1.4826;
// A channel rises at a pixel when it stands `threshold` levels above the fourth-largest of the eight
// neighbours and spreadsPerTwenty * threshold / 20 times above the spread of the five smallest
// (the fourth-largest less the smallest): noise and texture raise single pixels too, but not that far
// above their own variation. The three largest neighbours are left out, as they may belong to the spot.
// In a single photograph the factor also keeps the closer look (the surroundings' statistics) to few
// pixels: on fine noise 7 rather than 4 leaves about a tenth of them, and costs about a point of
// the faint one-colour defects found.
int neighborSpreadsPerTwenty(SpotJudging judging)
{
    return judging == SpotJudging::SinglePhotograph ? 7 : 4;
}

inline bool channelRises(int centre, int fourthLargest, int smallest, int threshold, int spreadsPerTwenty)
{
    const int rise = centre - fourthLargest;
    return rise >= threshold && 20 * rise >= spreadsPerTwenty * threshold * (fourthLargest - smallest);
}

// In a single photograph, calm surroundings get a second look in brightness, where a faint defect
// whose colour 4:2:0 coding spread thin still rises: where the five smallest neighbours lie within
// kCalmSpread levels, a pixel also counts when it stands `threshold` levels above the fourth-largest
// neighbour and kCalmSpreadsPerTwenty * threshold / 20 times their spread, clear of every neighbour
// by half the threshold, and `threshold` above the fourth-largest of the eight pixels two steps away
// and of the eight three steps away, each eight within kCalmSpread levels, with at least half its
// rise over the pixels two steps away taken at the first step, as no lens blur leaves it. A peak
// of fine texture slopes into one of its neighbours, or the texture rises again within three pixels.
constexpr int kCalmSpread = 8;
constexpr int kCalmSpreadsPerTwenty = 4;
// The screen's mark for a pixel where a channel passed the first of those tests; cleared before the
// flags leave it.
constexpr std::uint8_t kCalmMark = 4;
static_assert((kCalmMark & (kFirstCandidate | kSecondCandidate)) == 0);

// A bound on the fourth-largest of eight values in neighbour order, by minima and maxima alone:
// it and the four values below it hold both values of some opposite pair (n and 7 - n), so it is
// at least the smallest of the four pairs' larger values. Most pixels rise over no such bound,
// and it is far cheaper than the ranks.
template <typename Value>
FLECKFIX_INLINE_IN_VECTOR_LOOP Value fourthLargestAtLeast(const Value values[8])
{
    return std::min(std::min(std::max(values[0], values[7]), std::max(values[1], values[6])),
                    std::min(std::max(values[2], values[5]), std::max(values[3], values[4])));
}

// How far a channel stands above the eight pixels `step` away in the eight directions: `rise` over
// the fourth-largest of them when that is `threshold` levels at least and spreadsPerTwenty *
// threshold / 20 times their spread, which is `largestSpread` levels at most, else 0; and
// `clearance` over the largest, when the rise is not 0. `at(dx, dy)` reads the channel that far
// from the pixel.
struct StepRise {
    int rise = 0;
    int clearance = 0;
};

template <typename At>
StepRise riseAbovePixelsAt(At&& at, int step, int threshold, int spreadsPerTwenty, int largestSpread)
{
    int values[8];
    for (int n = 0; n < 8; ++n)
        values[n] = at(step * kNeighborOffsets[n].dx, step * kNeighborOffsets[n].dy);
    // The quick bound first, as most pixels fail.
    const int centre = at(0, 0);
    if (centre - fourthLargestAtLeast(values) < threshold)
        return {};
    const RanksOfEight<int> ranks(values);
    const int rise = centre - ranks.fourthLargest;
    const int spread = ranks.fourthLargest - ranks.smallest;
    const bool rises =
        rise >= threshold && spread <= largestSpread && 20 * rise >= spreadsPerTwenty * threshold * spread;
    return rises ? StepRise{rise, centre - ranks.largest} : StepRise{};
}

template <typename At>
StepRise riseAboveCalmPixels(At&& at, int step, int threshold, int spreadsPerTwenty)
{
    return riseAbovePixelsAt(at, step, threshold, spreadsPerTwenty, kCalmSpread);
}

// Across photographs a pixel must also rise in some channel (R, G, B or luma) above the pixels two
// steps away, as it must above its neighbours: the surroundings that weigh it lie that far out. In
// fine noise this drops half of the pixels that the neighbours let through, while the benchmark
// series (bench/quality/learn_series, seeds 1 to 5) learn the same defects but one pixel.
// There the rise must be kTwoStepsSpreadsPerTwenty * threshold / 20 times their spread, a little
// more than the neighbours' 4: the surroundings then ask for threshold / 2 standard deviations over
// their median, which in Gaussian noise (the fourth-largest of eight lies 0.15 deviations above the
// median, their spread 1.58) is 5.4 to 6.1 such spreads over the fourth-largest at thresholds 2 to
// 8. On the 24-megapixel benchmark photograph, whose noise marks a twentieth of its pixels, 5
// leaves a sixth fewer pixels to weigh (1.03 instead of 1.23 million a photograph) and learning
// takes a tenth fewer instructions; the benchmark series (seeds 1 to 5 of both kinds) hold the
// same defect pixels but 1 or 2 on two of them, with the same or fewer blocks holding none.
constexpr int kTwoStepsSpreadsPerTwenty = 5;

// `at(channel, dx, dy)` reads a channel.
template <typename At>
bool risesTwoStepsOut(At&& at, int threshold)
{
    constexpr int kAnySpread = std::numeric_limits<int>::max();
    for (int channel = 0; channel < 4; ++channel) {
        auto channelAt = [&](int dx, int dy) { return at(channel, dx, dy); };
        if (riseAbovePixelsAt(channelAt, 2, threshold, kTwoStepsSpreadsPerTwenty, kAnySpread).rise > 0)
            return true;
    }
    return false;
}

// How far a pixel must stand clear of every neighbour for the second look.
inline int leastCalmClearance(int threshold)
{
    return (threshold + 1) / 2;
}

// Whether a channel rises in calm surroundings (see kCalmSpread).
template <typename At>
bool channelRisesInCalm(At&& at, int threshold)
{
    const StepRise near = riseAboveCalmPixels(at, 1, threshold, kCalmSpreadsPerTwenty);
    if (near.rise == 0 || near.clearance < leastCalmClearance(threshold))
        return false;
    // Further out the spread only has to stay calm: no share of it is asked for.
    const int farRise = riseAboveCalmPixels(at, 2, threshold, 0).rise;
    const bool sharp = 2 * near.rise >= farRise;
    return farRise > 0 && sharp && riseAboveCalmPixels(at, 3, threshold, 0).rise > 0;
}

// The largest detection radius the command line lets through, and the reach that goes with it.
constexpr int kLargestReach = 12;

// The channels: R, G and B, and luma. YCbCr samples are converted to them without clamping (JFIF
// weights); the luma of RGB samples is their weighted sum.
constexpr int kLuma = 3;

void convertRow(const std::uint8_t* __restrict samples, bool ycbcr, int width, std::int16_t* __restrict red,
                std::int16_t* __restrict green, std::int16_t* __restrict blue, std::int16_t* __restrict lumas);

// The pixels around (x, y) up to `reach` away, in R, G, B and luma: read from rows the candidate
// screen already converted where it holds them all, or else converted here a row at a time.
class RgbPatch {
public:
    RgbPatch(const ImageRows& image, bool ycbcr, int x, int y, int reach, const ColourRowPlanes* rows) : reach_(reach)
    {
        bool converted = rows != nullptr && rows->width == image.width() && rows->ycbcr == ycbcr;
        for (int j = -reach; j <= reach && converted; ++j) {
            const std::int16_t* held = rows->heldPlanes(y + j);
            converted = held != nullptr;
            for (int channel = 0; channel < 4 && converted; ++channel)
                rowAt(channel, j) = held + static_cast<std::ptrdiff_t>(channel) * rows->width + x;
        }
        if (converted)
            return;
        const int side = 2 * reach + 1;
        for (int j = -reach; j <= reach; ++j) {
            const std::size_t start = static_cast<std::size_t>((j + reach) * side);
            convertRow(image.pixel(x - reach, y + j), ycbcr, side, &planes_[0][start], &planes_[1][start],
                       &planes_[2][start], &planes_[kLuma][start]);
            for (int channel = 0; channel < 4; ++channel)
                rowAt(channel, j) = &planes_[static_cast<std::size_t>(channel)][start] + reach;
        }
    }
    int at(int channel, int i, int j) const { return row(channel, j)[i]; }
    // Row j of a channel, indexed by i = -reach .. reach.
    const std::int16_t* row(int channel, int j) const
    {
        return rows_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(j + reach_)];
    }

private:
    const std::int16_t*& rowAt(int channel, int j)
    {
        return rows_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(j + reach_)];
    }
    int reach_;
    // Per channel and row j = -reach .. reach: the pixel in column x of that row.
    std::array<std::array<const std::int16_t*, 2 * kLargestReach + 1>, 4> rows_;
    std::array<std::array<std::int16_t, (2 * kLargestReach + 1) * (2 * kLargestReach + 1)>, 4> planes_;
};

// A spot: the pixel and those of its neighbours that rose with it, as a box of offsets from it.
struct Spot {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Writes a channel's pixels at Chebyshev distance `distance` from the spot's box into `out`: the
// rows above and below it, then the columns beside it (its readers do not depend on the order).
// Returns how many it wrote.
template <typename Value>
inline int readRingAround(const RgbPatch& patch, int channel, const Spot& spot, int distance, Value* out)
{
    const int left = spot.left - distance, right = spot.right + distance;
    const int top = spot.top - distance, bottom = spot.bottom + distance;
    const std::int16_t* topRow = patch.row(channel, top);
    const std::int16_t* bottomRow = patch.row(channel, bottom);
    int count = 0;
    for (int i = left; i <= right; ++i) {
        out[count++] = topRow[i];
        out[count++] = bottomRow[i];
    }
    for (int j = top + 1; j < bottom; ++j) {
        const std::int16_t* row = patch.row(channel, j);
        out[count++] = row[left];
        out[count++] = row[right];
    }
    return count;
}

bool sameBox(const Spot& a, const Spot& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The surroundings of one spot, the rings 2 .. detectionRadius + 1 pixels out from it (at most the
// rings 2 .. 11 around a 2 x 2 block), in all four channels: the detection weighs one spot in
// several channels, so they are read in one walk and each channel's median is found once.
class Surroundings {
public:
    static constexpr int kLargestCount = 560;
    // Sixteen-bit values to an AVX2 vector; the arrays hold whole vectors.
    static constexpr int kVectorLanes = 16;
    static_assert(kLargestCount % kVectorLanes == 0);
    // Above every sample (they lie within -227 .. 480).
    static constexpr std::int16_t kPadding = std::numeric_limits<std::int16_t>::max();

    void readAround(const RgbPatch& patch, const Spot& spot, int detectionRadius)
    {
        if (read_ && sameBox(spot, spot_))
            return;
        read_ = true;
        spot_ = spot;
        patch_ = &patch;
        detectionRadius_ = detectionRadius;
        count_ = 0;
        for (int distance = 2; distance <= detectionRadius + 1; ++distance)
            count_ += ringSize(spot, distance);
        for (int channel = 0; channel < 4; ++channel) {
            medianKnown_[channel] = false;
            channelRead_[channel] = false;
        }
    }
    // A channel's values, read on first use: a spot is often settled by one channel.
    const std::int16_t* values(int channel)
    {
        std::int16_t* values = values_[static_cast<std::size_t>(channel)].data();
        if (!channelRead_[channel]) {
            channelRead_[channel] = true;
            int index = 0;
            for (int distance = 2; distance <= detectionRadius_ + 1; ++distance)
                index += readRingAround(*patch_, channel, spot_, distance, values + index);
            std::fill(values + count_, values + paddedCount(), kPadding);
        }
        return values;
    }
    // How many of a channel's values are above `limit`. The whole count has no branch to mispredict,
    // and surroundings are a few dozen values.
    int countAbove(int channel, int limit) { return count_ - countAtMost(values(channel), limit); }
    // Whether a channel's values hold a peer of a spot that rises `rise` above `level`: one risen above
    // it by more than kPeerShare of that (texture repeats itself, a defect stands alone).
    bool holdsPeer(int channel, int level, int rise)
    {
        return countAbove(channel, level + static_cast<int>(kPeerShare * rise)) > 0;
    }
    int largest(int channel) { return highestOf(values(channel)); }
    // The median (the upper one of an even count).
    int median(int channel)
    {
        if (!medianKnown_[channel]) {
            const std::int16_t* channelValues = values(channel);
            median_[channel] = medianOf(channelValues, highestOf(channelValues));
            medianKnown_[channel] = true;
        }
        return median_[channel];
    }
    // The median when it is at most `limit`, else nothing. Most spots are refused here, by one count,
    // and that count bounds the search for the median of the rest.
    std::optional<int> medianAtMost(int channel, int limit)
    {
        if (medianKnown_[channel])
            return median_[channel] <= limit ? std::optional<int>(median_[channel]) : std::nullopt;
        const std::int16_t* channelValues = values(channel);
        if (countAtMost(channelValues, limit) <= count_ / 2)
            return std::nullopt;
        median_[channel] = medianOf(channelValues, limit);
        medianKnown_[channel] = true;
        return median_[channel];
    }
    // The median absolute deviation from `level`.
    int deviationFrom(int channel, int level)
    {
        const std::int16_t* channelValues = values(channel);
        for (int index = 0; index < count_; ++index)
            scratch_[static_cast<std::size_t>(index)] =
                static_cast<std::int16_t>(std::abs(channelValues[index] - level));
        std::fill(scratch_.begin() + count_, scratch_.begin() + paddedCount(), kPadding);
        return medianOf(scratch_.data(), highestOf(scratch_.data()));
    }
    // Whether the median absolute deviation from `level` is at most `limit`, by counting.
    bool deviationAtMost(int channel, int level, double limit)
    {
        // Deviations are whole levels, so the limit's whole part decides.
        const int wholeLimit = static_cast<int>(std::floor(std::min(limit, 1e6)));
        const std::int16_t* channelValues = values(channel);
        const int within =
            countAtMost(channelValues, level + wholeLimit) - countAtMost(channelValues, level - wholeLimit - 1);
        return within > count_ / 2;
    }

private:
    // How many of the values are at most `limit`: sixteen-bit counts in sixteen-bit lanes, as no count
    // of surroundings comes near their limit, with no branch to mispredict. The padding lies above
    // every limit it is compared with, so it is never counted.
    int countAtMost(const std::int16_t* values, int limit) const
    {
        if (limit >= kPadding)
            return count_;
        const auto narrowLimit = static_cast<std::int16_t>(std::max(limit, -32768));
        const int padded = paddedCount();
        std::int16_t atMost = 0;
        for (int index = 0; index < padded; ++index)
            atMost = static_cast<std::int16_t>(atMost + (values[index] <= narrowLimit ? 1 : 0));
        return atMost;
    }
    // The values and the padding after them: whole vectors, so that the loops over them have no
    // remainder to finish one at a time.
    int paddedCount() const { return (count_ + kVectorLanes - 1) / kVectorLanes * kVectorLanes; }

    // In sixteen bits, as many to a vector as the values, so that the loops vectorise.
    std::int16_t lowestOf(const std::int16_t* values) const
    {
        std::int16_t lowest = values[0];
        const int padded = paddedCount();
        for (int index = 0; index < padded; ++index)
            lowest = values[index] < lowest ? values[index] : lowest;
        return lowest;
    }
    std::int16_t highestOf(const std::int16_t* values) const
    {
        std::int16_t highest = values[0];
        for (int index = 0; index < count_; ++index)
            highest = values[index] > highest ? values[index] : highest;
        return highest;
    }

    // The value of rank count / 2 of `values`, known to be at most `high`: the least level that
    // more than half of them are at most, found by halving the span of levels, each step one count.
    int medianOf(const std::int16_t* values, int high) const
    {
        int low = lowestOf(values);
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (countAtMost(values, middle) > count_ / 2)
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    }

    static int ringSize(const Spot& spot, int distance)
    {
        return 2 * (spot.right - spot.left + spot.bottom - spot.top + 4 * distance);
    }

    bool read_ = false;
    Spot spot_;
    const RgbPatch* patch_ = nullptr;
    int detectionRadius_ = 0;
    bool channelRead_[4] = {false, false, false, false};
    int count_ = 0;
    std::array<std::array<std::int16_t, kLargestCount>, 4> values_;  // samples lie within -227 .. 480
    std::array<std::int16_t, kLargestCount> scratch_;
    int median_[4] = {0, 0, 0, 0};
    bool medianKnown_[4] = {false, false, false, false};
};

// A channel's pixel at the centre of a patch, its eight neighbours (in neighbour order) and their ranks.
struct CentreAndNeighbors {
    CentreAndNeighbors(const RgbPatch& patch, int channel)
        : centre(patch.at(channel, 0, 0)), neighbors(neighborsOf(patch, channel)), ranks(neighbors.data())
    {
    }
    int centre;
    std::array<int, 8> neighbors;
    RanksOfEight<int> ranks;

private:
    static std::array<int, 8> neighborsOf(const RgbPatch& patch, int channel)
    {
        std::array<int, 8> values;
        for (int n = 0; n < 8; ++n)
            values[static_cast<std::size_t>(n)] = patch.at(channel, kNeighborOffsets[n].dx, kNeighborOffsets[n].dy);
        return values;
    }
};

// The spot at the centre of a patch in one channel: the centre and the neighbours within half of
// its rise over the fourth-largest neighbour (taken as at least 0). False when that rise is below
// `threshold` or the spot does not fit in a 2 x 2 block (a line, an edge or a larger shape).
bool findSpot(const CentreAndNeighbors& pixel, int threshold, Spot& spot)
{
    const int riseOverNeighbors = pixel.centre - std::max(pixel.ranks.fourthLargest, 0);
    if (riseOverNeighbors < threshold)
        return false;
    spot = Spot{};
    const int partOfSpot = pixel.centre - riseOverNeighbors / 2;
    for (int n = 0; n < 8; ++n) {
        if (pixel.neighbors[static_cast<std::size_t>(n)] < partOfSpot)
            continue;
        spot.left = std::min(spot.left, kNeighborOffsets[n].dx);
        spot.right = std::max(spot.right, kNeighborOffsets[n].dx);
        spot.top = std::min(spot.top, kNeighborOffsets[n].dy);
        spot.bottom = std::max(spot.bottom, kNeighborOffsets[n].dy);
    }
    return spot.right - spot.left <= 1 && spot.bottom - spot.top <= 1;
}

// The smallest value of a channel over the spot's box.
int lowestInSpot(const RgbPatch& patch, int channel, const Spot& spot)
{
    int lowest = patch.at(channel, 0, 0);
    for (int j = spot.top; j <= spot.bottom; ++j)
        for (int i = spot.left; i <= spot.right; ++i)
            lowest = std::min(lowest, patch.at(channel, i, j));
    return lowest;
}

// How far the pixels right beside the spot, on both sides along a line (dx, dy) of (1, 0) or
// (0, 1), stand above the pixels one further out, on average over the spot's width or height.
double fallOffAlong(const RgbPatch& patch, int channel, const Spot& spot, int dx, int dy)
{
    double sum = 0;
    int count = 0;
    auto stepOut = [&](int i, int j, int direction) {
        sum += patch.at(channel, i + direction * dx, j + direction * dy) -
               patch.at(channel, i + 2 * direction * dx, j + 2 * direction * dy);
        ++count;
    };
    if (dx != 0) {
        for (int j = spot.top; j <= spot.bottom; ++j) {
            stepOut(spot.right, j, 1);
            stepOut(spot.left, j, -1);
        }
    } else {
        for (int i = spot.left; i <= spot.right; ++i) {
            stepOut(i, spot.bottom, 1);
            stepOut(i, spot.top, -1);
        }
    }
    return sum / count;
}

// Whether a pixel of the ring right around the spot rises more than `least` above `level` and the
// pixel one step further out from the spot rises at least half as far: a line or an edge runs on.
bool runsOnPast(const RgbPatch& patch, int channel, const Spot& spot, int level, double least)
{
    for (int j = spot.top - 1; j <= spot.bottom + 1; ++j)
        for (int i = spot.left - 1; i <= spot.right + 1; ++i) {
            const int dx = i < spot.left ? -1 : i > spot.right ? 1 : 0;
            const int dy = j < spot.top ? -1 : j > spot.bottom ? 1 : 0;
            const int ringRise = patch.at(channel, i, j) - level;
            if ((dx != 0 || dy != 0) && ringRise > least && 2 * (patch.at(channel, i + dx, j + dy) - level) >= ringRise)
                return true;
        }
    return false;
}

// Whether the spot is sharp in a channel: it rises above its surroundings, and the ring right
// around it carries only a small part of that rise, as no lens blur leaves it.
bool isSharpSpot(const RgbPatch& patch, int channel, const Spot& spot, int threshold, int detectionRadius,
                 Surroundings& ring, SpotJudging judging, bool clearOfNeighbors = false)
{
    ring.readAround(patch, spot, detectionRadius);
    const int level = ring.median(channel);
    const double rise = lowestInSpot(patch, channel, spot) - level;
    if (rise < kLeastRise)
        return false;
    std::array<int, 12> halo;  // the ring right around a spot of up to 2 x 2 pixels
    const int haloCount = readRingAround(patch, channel, spot, 1, halo.data());
    double haloSum = 0;
    int haloPeak = 0;
    for (int k = 0; k < haloCount; ++k) {
        haloSum += halo[static_cast<std::size_t>(k)] - level;
        haloPeak = std::max(haloPeak, halo[static_cast<std::size_t>(k)] - level);
    }
    // A line or an edge that runs on past the spot leaves a pixel of the ring nearly as bright, unless
    // the spot stands clear of them all: then the line or the edge runs beside it.
    const bool singlePhotograph = judging == SpotJudging::SinglePhotograph;
    if (singlePhotograph && !clearOfNeighbors && haloPeak > kLargestRingPeakShare * rise &&
        (rise >= kFaintRiseThresholds * threshold ||
         runsOnPast(patch, channel, spot, level, kLargestRingPeakShare * rise)))
        return false;
    if (haloSum / haloCount <= kLargestHaloShare * rise)
        return true;
    // The noise of the ring's mean: one standard deviation of the surroundings over sqrt(count).
    const double spread = kMadToSpread * ring.deviationFrom(channel, level);
    if (haloSum / haloCount <= kLargestHaloShare * rise + spread / std::sqrt(static_cast<double>(haloCount)))
        return true;
    // The surroundings may slope or carry a ridge through the spot, which lifts the ring right around
    // it without any blur. A blur falls off in every direction: step out from the spot across and
    // down, and see whether the ring is above the next pixels out on both lines. (Without the line
    // rule, a line running on diagonally would pass this.)
    return singlePhotograph &&
           std::min(fallOffAlong(patch, channel, spot, 1, 0), fallOffAlong(patch, channel, spot, 0, 1)) <=
               kLargestHaloShare * rise + spread / 2;
}

// The rise of the spot in one colour channel above its surroundings, or 0 when it is not clearly
// above their noise and texture (in a single photograph, also when it has a peer; see kPeerShare).
// Built for AVX2 as well, for the counts over the surroundings.
FLECKFIX_VECTOR_LOOP
int significantRise(const RgbPatch& patch, int channel, const Spot& spot, int threshold, int detectionRadius,
                    Surroundings& ring, SpotJudging judging)
{
    ring.readAround(patch, spot, detectionRadius);
    const int lowest = lowestInSpot(patch, channel, spot);
    const std::optional<int> median = ring.medianAtMost(channel, lowest - threshold);
    if (!median)
        return 0;
    const int level = *median;
    const int rise = lowest - level;
    // 2 x rise >= threshold x kMadToSpread x deviation
    if (ring.deviationAtMost(channel, level, 2.0 * rise / (threshold * kMadToSpread))) {
        const bool hasPeer = judging == SpotJudging::SinglePhotograph && ring.holdsPeer(channel, level, rise);
        return hasPeer ? 0 : rise;
    }
    // Busy surroundings hide no spot that stands far above every one of their pixels (and so that
    // far above their median).
    if (rise < kClearanceThresholds * threshold)
        return 0;
    const int clearance = lowest - ring.largest(channel);
    return clearance >= kClearanceThresholds * threshold && kClearanceShares * clearance >= rise ? rise : 0;
}

// How rough the ring of pixels two steps out from a spot is: the median of the differences between
// pixels next to each other around it. An edge or a line crosses it in two places and leaves the
// rest smooth; texture makes most of them large.
int roughnessTwoStepsOut(const RgbPatch& patch, int channel, const Spot& spot)
{
    constexpr int kLargestRing = 20;  // around a 2 x 2 block
    const int left = spot.left - 2, right = spot.right + 2, top = spot.top - 2, bottom = spot.bottom + 2;
    std::array<int, kLargestRing> ring;
    int count = 0;
    for (int i = left; i < right; ++i)
        ring[static_cast<std::size_t>(count++)] = patch.at(channel, i, top);
    for (int j = top; j < bottom; ++j)
        ring[static_cast<std::size_t>(count++)] = patch.at(channel, right, j);
    for (int i = right; i > left; --i)
        ring[static_cast<std::size_t>(count++)] = patch.at(channel, i, bottom);
    for (int j = bottom; j > top; --j)
        ring[static_cast<std::size_t>(count++)] = patch.at(channel, left, j);
    std::array<int, kLargestRing> steps;
    for (int k = 0; k < count; ++k)
        steps[static_cast<std::size_t>(k)] =
            std::abs(ring[static_cast<std::size_t>(k)] - ring[static_cast<std::size_t>((k + 1) % count)]);
    std::nth_element(steps.begin(), steps.begin() + count / 2, steps.begin() + count);
    return steps[static_cast<std::size_t>(count / 2)];
}

// Whether a spot stands `clearance` clear of the pixels right around it in brightness, beside an
// edge or a line rather than in texture (see kClearSpotThresholds).
bool isClearInBrightness(const RgbPatch& patch, const Spot& spot, int clearance, int threshold)
{
    return clearance >= kClearSpotThresholds * threshold &&
           clearance >= kClearRoughness * roughnessTwoStepsOut(patch, kLuma, spot);
}

// The spot at the centre that stands clear of everything around it in brightness: the pixel alone,
// clear of all eight neighbours, or a 2 x 2 block of it and its three brightest neighbours, clear of
// the twelve pixels around the block. False when there is none. (Pairs of pixels that stand clear
// are left to the neighbour test: on foliage, two-pixel glints beside a leaf's edge pass as often.)
bool findClearSpotInBrightness(const RgbPatch& patch, const CentreAndNeighbors& luma, int threshold, Spot& spot)
{
    if (isClearInBrightness(patch, Spot{}, luma.centre - luma.ranks.largest, threshold)) {
        spot = Spot{};
        return true;
    }
    // The block's other three pixels are the brightest neighbours, so it stands clear of the
    // fourth-largest at most.
    if (luma.centre - luma.ranks.fourthLargest < kClearSpotThresholds * threshold)
        return false;
    for (int top = -1; top <= 0; ++top)
        for (int left = -1; left <= 0; ++left) {
            const Spot block{left, top, left + 1, top + 1};
            std::array<int, 12> around;
            readRingAround(patch, kLuma, block, 1, around.data());
            const int clearance = lowestInSpot(patch, kLuma, block) - *std::max_element(around.begin(), around.end());
            if (isClearInBrightness(patch, block, clearance, threshold)) {
                spot = block;
                return true;
            }
        }
    return false;
}

// Whether a cell may stand out (see kLeastCellBump) in a component, from five of the eight cells
// around it: the median of the eight lies between the smallest and the largest of any five, and
// most cells fall short there.
FLECKFIX_INLINE_IN_VECTOR_LOOP bool mayStandOut(int centre, int around0, int around1, int around2, int around3,
                                                int around4)
{
    const int low = std::min(std::min(std::min(around0, around1), std::min(around2, around3)), around4);
    const int high = std::max(std::max(std::max(around0, around1), std::max(around2, around3)), around4);
    return centre - low >= kLeastCellBump || high - centre >= kLeastCellBump;
}

// Sets mayStand[k] where cell k + 1 of the middle row may stand out (mayStandOut), for `count`
// cells; `above`, `middle` and `below` hold count + 2 cells each.
FLECKFIX_VECTOR_LOOP
void markMayStandOut(const std::int16_t* __restrict above, const std::int16_t* __restrict middle,
                     const std::int16_t* __restrict below, int count, std::uint8_t* __restrict mayStand)
{
    for (int k = 0; k < count; ++k)
        mayStand[k] |= mayStandOut(middle[k + 1], above[k], above[k + 1], middle[k], middle[k + 2], below[k + 1])
                           ? std::uint8_t{1}
                           : std::uint8_t{0};
}

// Whether the chroma cell (cellX, cellY) of YCbCr samples stands out from the eight cells around it
// in Cb or Cr (see kLeastCellBump). A cell's chroma is read at its top-left pixel, which holds it
// unchanged unless the decoder smoothed the chroma. False where a cell around lies outside the image.
bool chromaCellStandsOut(const ImageRows& image, ChromaCell cell, int cellX, int cellY)
{
    const int left = (cellX - 1) * cell.width, top = (cellY - 1) * cell.height;
    if (left < 0 || top < 0 || (cellX + 1) * cell.width >= image.width() || (cellY + 1) * cell.height >= image.height())
        return false;
    for (int component = 1; component <= 2; ++component) {
        auto chromaAt = [&](int i, int j) {
            return static_cast<int>(image.pixel(left + i * cell.width, top + j * cell.height)[component]);
        };
        const int centre = chromaAt(1, 1);
        std::array<int, 8> around;
        for (int n = 0; n < 8; ++n)
            around[static_cast<std::size_t>(n)] = chromaAt(1 + kNeighborOffsets[n].dx, 1 + kNeighborOffsets[n].dy);
        if (!mayStandOut(centre, around[0], around[1], around[3], around[4], around[6]))
            continue;
        std::sort(around.begin(), around.end());
        const int twiceMedian = around[3] + around[4];
        std::array<int, 8> twiceDeviations;
        for (std::size_t n = 0; n < 8; ++n)
            twiceDeviations[n] = std::abs(2 * around[n] - twiceMedian);
        std::sort(twiceDeviations.begin(), twiceDeviations.end());
        const double deviation = (twiceDeviations[3] + twiceDeviations[4]) / 4.0;
        const double bump = std::abs(2 * centre - twiceMedian) / 2.0;
        if (bump >= kLeastCellBump && bump >= kCellBumpSpreads * (kMadToSpread * deviation + 0.5))
            return true;
    }
    return false;
}

// Whether Isolated Pixel Detection weighs chroma cells in `image` (see kLeastCellBump): in a
// single photograph of YCbCr samples whose chroma is subsampled, by at most 2 in either direction,
// so that the cells around lie within the detection's reach.
bool weighsChromaCells(bool ycbcr, ChromaCell cell, SpotJudging judging)
{
    return ycbcr && judging == SpotJudging::SinglePhotograph && cell.width * cell.height > 1 && cell.width <= 2 &&
           cell.height <= 2;
}

// The spot that a colour defect leaves at the centre of a patch where its chroma cell stands out
// (see kLeastCellBump), scored by its largest rise in R, G or B above the surroundings; unset
// when there is none.
IsolatedSpot findColourCellSpot(const RunState& state, const ImageRows& image, const RgbPatch& patch,
                                const CentreAndNeighbors& luma, int threshold, int detectionRadius, Surroundings& ring,
                                int x, int y)
{
    Spot spot;
    if (luma.centre - luma.ranks.fourthLargest < kLeastCellSpike ||
        !chromaCellStandsOut(image, state.chromaCell, x / state.chromaCell.width, y / state.chromaCell.height) ||
        !findSpot(luma, 1, spot))
        return {};
    ring.readAround(patch, spot, detectionRadius);
    const int level = ring.median(kLuma);
    const int lumaRise = lowestInSpot(patch, kLuma, spot) - level;
    if (lumaRise < kLeastRise || ring.holdsPeer(kLuma, level, lumaRise))
        return {};
    std::array<int, 12> halo;
    const int haloCount = readRingAround(patch, kLuma, spot, 1, halo.data());
    if (*std::max_element(halo.begin(), halo.begin() + haloCount) - level > kLargestRingPeakShare * lumaRise)
        return {};
    int score = 0;
    for (int channel = 0; channel < 3; ++channel)
        score = std::max(score, lowestInSpot(patch, channel, spot) - ring.median(channel));
    if (score < threshold)
        return {};
    return {score, {x + spot.left, y + spot.top, x + spot.right, y + spot.bottom}};
}

// The R, G, B and luma planes of `width` pixels.
FLECKFIX_VECTOR_LOOP
void convertRow(const std::uint8_t* __restrict samples, bool ycbcr, int width, std::int16_t* __restrict red,
                std::int16_t* __restrict green, std::int16_t* __restrict blue, std::int16_t* __restrict lumas)
{
    if (!ycbcr) {
        for (int x = 0; x < width; ++x) {
            red[x] = samples[3 * x];
            green[x] = samples[3 * x + 1];
            blue[x] = samples[3 * x + 2];
            lumas[x] = static_cast<std::int16_t>(rgbLuma(red[x], green[x], blue[x]));
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        const int luma = samples[3 * x];
        const int cb = samples[3 * x + 1] - 128;
        const int cr = samples[3 * x + 2] - 128;
        red[x] = static_cast<std::int16_t>(luma + ((359 * cr + 128) >> 8));
        green[x] = static_cast<std::int16_t>(luma - ((88 * cb + 183 * cr - 128) >> 8));
        blue[x] = static_cast<std::int16_t>(luma + ((454 * cb + 128) >> 8));
        lumas[x] = static_cast<std::int16_t>(luma);
    }
}

// channelRises in 16-bit arithmetic, twice as many pixels to a vector. Converted samples lie within
// -227 .. 480, so twenty times a rise stays within kLargestTwentyfoldRise; a spread beyond `spreadCap` fails
// whatever the rise, and capping it there keeps the product in range without changing the answer.
constexpr int kLargestTwentyfoldRise = 14200;

// With `clearSpots`, a pixel also passes where it stands kClearSpotThresholds times the threshold
// above its fourth-largest neighbour, whatever their spread: above all of them, or with its three
// brightest as a 2 x 2 block (findClearSpotInBrightness looks closer).
struct NarrowRiseTest {
    NarrowRiseTest(int threshold, int spreadsPerTwenty, bool clearSpots = false)
    {
        // No rise reaches 710: a larger threshold fails all the same.
        const int capped = std::clamp(threshold, 1, 1000);
        least = static_cast<std::int16_t>(capped);
        spreadFactor = static_cast<std::int16_t>(spreadsPerTwenty * capped);
        spreadCap = static_cast<std::int16_t>(kLargestTwentyfoldRise / spreadFactor + 1);
        leastClearance = static_cast<std::int16_t>(clearSpots ? std::min(kClearSpotThresholds * capped, 1000) : 1000);
    }
    bool operator()(std::int16_t centre, std::int16_t fourthLargest, std::int16_t smallest) const
    {
        const auto rise = static_cast<std::int16_t>(centre - fourthLargest);
        const auto spread = std::min(static_cast<std::int16_t>(fourthLargest - smallest), spreadCap);
        return (rise >= least &&
                static_cast<std::int16_t>(20 * rise) >= static_cast<std::int16_t>(spreadFactor * spread)) ||
               rise >= leastClearance;
    }
    std::int16_t least, spreadFactor, spreadCap, leastClearance;
};

// The first test of channelRisesInCalm (at its neighbours), in 16-bit arithmetic.
struct NarrowCalmRiseTest {
    explicit NarrowCalmRiseTest(int threshold)
    {
        // No rise reaches 710: a larger threshold fails all the same, and the product stays in range.
        const int capped = std::clamp(threshold, 1, 710);
        least = static_cast<std::int16_t>(capped);
        leastClearance = static_cast<std::int16_t>(leastCalmClearance(capped));
        spreadFactor = static_cast<std::int16_t>(kCalmSpreadsPerTwenty * capped);
    }
    bool operator()(std::int16_t centre, std::int16_t fourthLargest, std::int16_t smallest, std::int16_t largest) const
    {
        const auto rise = static_cast<std::int16_t>(centre - fourthLargest);
        const auto spread =
            std::min(static_cast<std::int16_t>(fourthLargest - smallest), static_cast<std::int16_t>(kCalmSpread + 1));
        return rise >= least && spread <= kCalmSpread &&
               static_cast<std::int16_t>(centre - largest) >= leastClearance &&
               static_cast<std::int16_t>(20 * rise) >= static_cast<std::int16_t>(spreadFactor * spread);
    }
    std::int16_t least, leastClearance, spreadFactor;
};

// What markChannelWith keeps besides the candidate flags: nothing, the ranks for the lifts, or
// kCalmMark where the channel passes the first test of channelRisesInCalm.
enum class ScreenExtra { None, Ranks, CalmMark };

// The eight pixels kStep away from pixel x of the centre row, in neighbour order.
template <int kStep>
FLECKFIX_INLINE_IN_VECTOR_LOOP std::array<std::int16_t, 8> pixelsStepsAway(const std::int16_t* __restrict above,
                                                                           const std::int16_t* __restrict centre,
                                                                           const std::int16_t* __restrict below, int x)
{
    return {above[x - kStep],  above[x],         above[x + kStep], centre[x - kStep],
            centre[x + kStep], below[x - kStep], below[x],         below[x + kStep]};
}

// markChannelWith's tests for the pixels `from` .. `to` of a row.
template <bool kSecondWithinFirst, ScreenExtra kExtra, int kStep>
FLECKFIX_INLINE_IN_VECTOR_LOOP void markPixelsWith(
    const std::int16_t* __restrict above, const std::int16_t* __restrict centre, const std::int16_t* __restrict below,
    const NarrowRiseTest firstRises, const NarrowRiseTest secondRises, const NarrowCalmRiseTest calmRises, int first,
    int from, int to, std::uint8_t* __restrict flags, std::int16_t* __restrict rises, std::int16_t* __restrict spreads)
{
    for (int x = from; x <= to; ++x) {
        const std::array<std::int16_t, 8> v = pixelsStepsAway<kStep>(above, centre, below, x);
        const RanksOfEight<std::int16_t> ranks(v.data());
        const std::int16_t fourthLargest = ranks.fourthLargest;
        const std::int16_t smallest = ranks.smallest;
        const bool firstRisen = firstRises(centre[x], fourthLargest, smallest);
        bool secondRisen;
        if constexpr (kSecondWithinFirst)
            secondRisen = firstRisen & (static_cast<std::int16_t>(centre[x] - fourthLargest) >= secondRises.least);
        else
            secondRisen = secondRises(centre[x], fourthLargest, smallest);
        flags[x] |=
            static_cast<std::uint8_t>((firstRisen ? kFirstCandidate : 0) | (secondRisen ? kSecondCandidate : 0));
        if constexpr (kExtra == ScreenExtra::Ranks) {
            rises[x - first] = static_cast<std::int16_t>(centre[x] - fourthLargest);
            spreads[x - first] = std::max(static_cast<std::int16_t>(fourthLargest - smallest),
                                          static_cast<std::int16_t>(kLiftLeastSpread));
        }
        if constexpr (kExtra == ScreenExtra::CalmMark)
            flags[x] |= calmRises(centre[x], fourthLargest, smallest, ranks.largest) ? kCalmMark : std::uint8_t{0};
    }
}

// channelRises for every pixel of a row and both thresholds (at least 1), over the eight pixels
// kStep away (`above` and `below` are the rows kStep up and down). The test only grows
// stricter with the threshold: for a second threshold at least the first, the pixels that pass the
// first and rise that far are a superset of those that pass the second, and cheaper to mark.
// With ScreenExtra::Ranks, each pixel's rise over its fourth-largest neighbour and the neighbours'
// spread (at least kLiftLeastSpread) go into rises[x - first] and spreads[x - first], for the lifts;
// with ScreenExtra::CalmMark, kCalmMark is set in flags[x] where `calmRises` passes.
template <bool kSecondWithinFirst, ScreenExtra kExtra, int kStep = 1>
FLECKFIX_INLINE_IN_VECTOR_LOOP void markChannelWith(
    const std::int16_t* __restrict above, const std::int16_t* __restrict centre, const std::int16_t* __restrict below,
    const NarrowRiseTest firstRises, const NarrowRiseTest secondRises, const NarrowCalmRiseTest calmRises, int first,
    int last, std::uint8_t* __restrict flags, std::int16_t* __restrict rises, std::int16_t* __restrict spreads)
{
    // Every test asks a rise over the fourth-largest neighbour, and so over fourthLargestAtLeast. In
    // most runs of kRun pixels of a photograph no pixel rises that far, and the run has nothing to
    // mark. Where most runs do (fine noise), looking ahead costs more than it saves, and the rest
    // of the row is marked whole; so is every pixel whose ranks are kept.
    std::int16_t least = std::min(firstRises.least, secondRises.least);
    if constexpr (kExtra == ScreenExtra::CalmMark)
        least = std::min(least, calmRises.least);
    constexpr int kRun = 16;
    constexpr int kRunsBeforeGivingUp = 8;
    int looked = 0, rising = 0;
    for (int from = first; from <= last;) {
        const bool lookAhead = kExtra != ScreenExtra::Ranks && last - from + 1 >= kRun &&
                               (looked < kRunsBeforeGivingUp || 2 * rising <= looked);
        const int to = lookAhead ? from + kRun - 1 : last;
        bool mayRiseInRun = true;
        if (lookAhead) {
            std::int16_t mayRise = 0;
            for (int x = from; x < from + kRun; ++x) {
                const std::array<std::int16_t, 8> v = pixelsStepsAway<kStep>(above, centre, below, x);
                mayRise |= static_cast<std::int16_t>(
                    static_cast<std::int16_t>(centre[x] - fourthLargestAtLeast(v.data())) >= least);
            }
            mayRiseInRun = mayRise != 0;
            ++looked;
            rising += mayRiseInRun ? 1 : 0;
        }
        if (mayRiseInRun)
            markPixelsWith<kSecondWithinFirst, kExtra, kStep>(above, centre, below, firstRises, secondRises, calmRises,
                                                              first, from, to, flags, rises, spreads);
        from = to + 1;
    }
}

// markChannelWith for one channel of a row; the calm channels are marked at the lower threshold,
// which finds a superset of those of the higher.
FLECKFIX_VECTOR_LOOP
void markChannel(const std::int16_t* __restrict above, const std::int16_t* __restrict centre,
                 const std::int16_t* __restrict below, int firstThreshold, int secondThreshold, int spreadsPerTwenty,
                 int first, int last, std::uint8_t* __restrict flags, std::int16_t* __restrict rises,
                 std::int16_t* __restrict spreads, bool markCalm, bool clearSpots)
{
    const NarrowRiseTest firstRises(firstThreshold, spreadsPerTwenty, clearSpots);
    const NarrowRiseTest secondRises(secondThreshold, spreadsPerTwenty, clearSpots);
    const NarrowCalmRiseTest calmRises(std::min(firstThreshold, secondThreshold));
    const bool within = secondThreshold >= firstThreshold;
    // Each call is spelt out, so that it is built into every version of this function.
    if (rises != nullptr && within)
        markChannelWith<true, ScreenExtra::Ranks>(above, centre, below, firstRises, secondRises, calmRises, first, last,
                                                  flags, rises, spreads);
    else if (rises != nullptr)
        markChannelWith<false, ScreenExtra::Ranks>(above, centre, below, firstRises, secondRises, calmRises, first,
                                                   last, flags, rises, spreads);
    else if (markCalm && within)
        markChannelWith<true, ScreenExtra::CalmMark>(above, centre, below, firstRises, secondRises, calmRises, first,
                                                     last, flags, rises, spreads);
    else if (markCalm)
        markChannelWith<false, ScreenExtra::CalmMark>(above, centre, below, firstRises, secondRises, calmRises, first,
                                                      last, flags, rises, spreads);
    else if (within)
        markChannelWith<true, ScreenExtra::None>(above, centre, below, firstRises, secondRises, calmRises, first, last,
                                                 flags, rises, spreads);
    else
        markChannelWith<false, ScreenExtra::None>(above, centre, below, firstRises, secondRises, calmRises, first, last,
                                                  flags, rises, spreads);
}

// The lifts of `count` pixels from the rises and spreads of the three colour channels (rises[c] and
// spreads[c]): the channel with the largest rise per spread is found by cross-multiplying, so that
// each pixel takes one division, in floats, which vectorise.
FLECKFIX_VECTOR_LOOP
void liftsOf(const std::int16_t* __restrict rises0, const std::int16_t* __restrict spreads0,
             const std::int16_t* __restrict rises1, const std::int16_t* __restrict spreads1,
             const std::int16_t* __restrict rises2, const std::int16_t* __restrict spreads2, int count,
             std::int8_t* __restrict lifts)
{
    for (int i = 0; i < count; ++i) {
        std::int32_t rise = rises0[i];
        std::int32_t spread = spreads0[i];
        auto keepSteeper = [&](std::int32_t otherRise, std::int32_t otherSpread) {
            const bool steeper = otherRise * spread > rise * otherSpread;  // spreads are positive
            rise = steeper ? otherRise : rise;
            spread = steeper ? otherSpread : spread;
        };
        keepSteeper(rises1[i], spreads1[i]);
        keepSteeper(rises2[i], spreads2[i]);
        const float lift = std::min(
            std::max(static_cast<float>(kLiftPerSpread) * static_cast<float>(rise) / static_cast<float>(spread),
                     static_cast<float>(kLeastLift)),
            static_cast<float>(kMostLift));
        lifts[i] = static_cast<std::int8_t>(static_cast<std::int32_t>(lift));
    }
}

// Turns kCalmMark in flags[first .. last] of row y (set by markChannel) into the candidate flags of
// the thresholds at which a channel rises in calm surroundings, where the neighbour test has not
// marked the pixel already, and clears it.
void markCalmCandidates(const ColourRowPlanes& planes, int y, int firstThreshold, int secondThreshold, int first,
                        int last, std::uint8_t* flags)
{
    const std::int16_t* rows[7];  // luma, rows y - 3 .. y + 3
    for (int dy = -3; dy <= 3; ++dy)
        rows[dy + 3] = planes.plane(y + dy, kLuma);
    const std::pair<std::uint8_t, int> tests[2] = {{kFirstCandidate, firstThreshold},
                                                   {kSecondCandidate, secondThreshold}};
    const int lowerThreshold = std::min(firstThreshold, secondThreshold);
    auto markPixel = [&](int x) {
        flags[x] &= static_cast<std::uint8_t>(~kCalmMark);
        auto at = [&](int dx, int dy) { return rows[dy + 3][x + dx]; };
        // The farthest pixels first: most marks fail there (fine texture), at the lower threshold
        // and so at both.
        if (riseAboveCalmPixels(at, 3, lowerThreshold, 0).rise == 0)
            return;
        for (const auto& [bit, threshold] : tests)
            if (!(flags[x] & bit) && channelRisesInCalm(at, threshold))
                flags[x] |= bit;
    };
    forEachFlagged(flags, first, last, kCalmMark, markPixel);
}

// A row is tested whole when more than one pixel in kDenseRowShare is marked.
constexpr int kDenseRowShare = 16;

// Makes rising[first .. last] of row y non-zero where some channel rises two steps out
// (risesTwoStepsOut) by `threshold`, and 0 elsewhere, for every pixel at once.
FLECKFIX_VECTOR_LOOP
void markRisingTwoStepsOut(const ColourRowPlanes& planes, int y, int threshold, int first, int last,
                           std::uint8_t* __restrict rising)
{
    const NarrowRiseTest rises(threshold, kTwoStepsSpreadsPerTwenty);
    const NarrowCalmRiseTest unused(threshold);  // ScreenExtra::None asks no calm test
    std::fill(rising + first, rising + last + 1, std::uint8_t{0});
    for (int channel = 0; channel < 4; ++channel)
        markChannelWith<true, ScreenExtra::None, 2>(planes.plane(y - 2, channel), planes.plane(y, channel),
                                                    planes.plane(y + 2, channel), rises, rises, unused, first, last,
                                                    rising, nullptr, nullptr);
}

// Clears the candidate flags in flags[first .. last] of row y where no channel rises two steps
// out (risesTwoStepsOut) by `threshold`. `rising` is working space of the row's width.
void keepThoseRisingTwoStepsOut(const ColourRowPlanes& planes, int y, int threshold, int first, int last,
                                std::uint8_t* flags, std::vector<std::uint8_t>& rising)
{
    constexpr auto kCandidate = static_cast<std::uint8_t>(kFirstCandidate | kSecondCandidate);
    // Where fine noise marks many pixels, testing the whole row at once is cheaper than a pixel at
    // a time (on the 24-megapixel benchmark photograph a tenth of its pixels are marked).
    if (countFlagged(flags, first, last, kCandidate) * kDenseRowShare > last - first + 1) {
        rising.resize(static_cast<std::size_t>(planes.width));
        markRisingTwoStepsOut(planes, y, threshold, first, last, rising.data());
        for (int x = first; x <= last; ++x)
            flags[x] &=
                rising[static_cast<std::size_t>(x)] != 0 ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(~kCandidate);
        return;
    }
    const std::int16_t* rows[4][5];  // per channel, rows y - 2 .. y + 2
    for (int channel = 0; channel < 4; ++channel)
        for (int dy = -2; dy <= 2; ++dy)
            rows[channel][dy + 2] = planes.plane(y + dy, channel);
    forEachFlagged(flags, first, last, kCandidate, [&](int x) {
        auto at = [&](int channel, int dx, int dy) { return rows[channel][dy + 2][x + dx]; };
        if (!risesTwoStepsOut(at, threshold))
            flags[x] &= static_cast<std::uint8_t>(~kCandidate);
    });
}

}  // namespace

IsolatedSpot findIsolatedSpot(const RunState& state, const ImageRows& image, int threshold, int x, int y,
                              const ColourRowPlanes* rows, SpotJudging judging, bool marked)
{
    const bool ycbcr = state.intensityKind == IntensityKind::ThreeTimesY;
    threshold = std::max(threshold, 1);
    const int detectionRadius = std::clamp(state.detectionRadius, 1, kLargestReach - 2);
    const RgbPatch patch(image, ycbcr, x, y, isolatedDetectionReach(detectionRadius), rows);
    // A look at the eight neighbours first: most pixels stand above none of them.
    const std::array<CentreAndNeighbors, 4> pixel = {CentreAndNeighbors(patch, 0), CentreAndNeighbors(patch, 1),
                                                     CentreAndNeighbors(patch, 2), CentreAndNeighbors(patch, kLuma)};
    bool risesIn[4] = {false, false, false, false};
    Spot clearSpot;
    const bool clearsInBrightness = judging == SpotJudging::SinglePhotograph &&
                                    findClearSpotInBrightness(patch, pixel[kLuma], threshold, clearSpot);
    for (int channel = 0; channel < 4; ++channel) {
        const RanksOfEight<int>& ranks = pixel[static_cast<std::size_t>(channel)].ranks;
        const int centre = pixel[static_cast<std::size_t>(channel)].centre;
        risesIn[channel] =
            channelRises(centre, ranks.fourthLargest, ranks.smallest, threshold, neighborSpreadsPerTwenty(judging)) ||
            (channel == kLuma && clearsInBrightness) ||
            (judging == SpotJudging::SinglePhotograph && channel == kLuma &&
             channelRisesInCalm([&](int dx, int dy) { return patch.at(channel, dx, dy); }, threshold));
    }
    Surroundings ring;
    // Where no test of the pixel's own finds a spot, its chroma cell may.
    auto colourCellSpot = [&] {
        return weighsChromaCells(ycbcr, state.chromaCell, judging)
                   ? findColourCellSpot(state, image, patch, pixel[kLuma], threshold, detectionRadius, ring, x, y)
                   : IsolatedSpot{};
    };
    if (!risesIn[0] && !risesIn[1] && !risesIn[2] && !risesIn[kLuma])
        return colourCellSpot();
    if (judging == SpotJudging::AcrossPhotographs && !marked &&
        !risesTwoStepsOut([&](int channel, int dx, int dy) { return patch.at(channel, dx, dy); }, threshold))
        return {};

    // The spot's shape is judged in brightness, where JPEG keeps a hot pixel sharp while chroma
    // subsampling smears its colour over the pixels around it; a spot that rises in brightness is
    // weighed in every channel, as its colour may be smeared. Where the encoder kept the colour
    // and rounded the brightness away (fine chroma, coarse luma steps), the channel's own spot counts.
    // The rise is weighed before the shape: noise and texture fail it more often, and it is cheaper.
    int score = 0;
    Spot scoredSpot;
    // A spot clear of all around it is a spot of its own, whatever lies beside it.
    Spot brightSpot = clearSpot;
    const bool brightSpotFound = clearsInBrightness || findSpot(pixel[kLuma], 1, brightSpot);
    int sharpInBrightness = -1;  // not yet known
    for (int channel = 0; channel < 3; ++channel) {
        int riseOfBrightSpot = -1;  // not weighed
        if (brightSpotFound && (risesIn[channel] || risesIn[kLuma])) {
            riseOfBrightSpot = significantRise(patch, channel, brightSpot, threshold, detectionRadius, ring, judging);
            if (riseOfBrightSpot > 0 && sharpInBrightness < 0)
                sharpInBrightness =
                    isSharpSpot(patch, kLuma, brightSpot, threshold, detectionRadius, ring, judging, clearsInBrightness)
                        ? 1
                        : 0;
            if (riseOfBrightSpot > score && sharpInBrightness == 1) {
                score = riseOfBrightSpot;
                scoredSpot = brightSpot;
            }
        }
        Spot colourSpot;
        if (score == 0 && risesIn[channel] &&
            findSpot(pixel[static_cast<std::size_t>(channel)], threshold, colourSpot)) {
            const bool weighed = riseOfBrightSpot >= 0 && sameBox(colourSpot, brightSpot);
            const int rise =
                weighed ? riseOfBrightSpot
                        : significantRise(patch, channel, colourSpot, threshold, detectionRadius, ring, judging);
            if (rise > score && isSharpSpot(patch, channel, colourSpot, threshold, detectionRadius, ring, judging)) {
                score = rise;
                scoredSpot = colourSpot;
            }
        }
    }
    if (score == 0)
        return colourCellSpot();
    return {score, {x + scoredSpot.left, y + scoredSpot.top, x + scoredSpot.right, y + scoredSpot.bottom}};
}

int isolatedPixelDetection(const RunState& state, const ImageRows& image, int threshold, int x, int y)
{
    return findIsolatedSpot(state, image, threshold, x, y).score;
}

// Sets mayStand[cellX - firstCell] for the cells firstCell .. lastCell of row cellY that may stand
// out (mayStandOut) in Cb or Cr and have all eight cells around them in the image, for every cell at
// once; `cells` keeps the rows of cells read, for the rows of cells after.
void markCellsThatMayStandOut(const ImageRows& image, ChromaCell cell, int cellY, int firstCell, int lastCell,
                              std::uint8_t* mayStand, ColourRowPlanes::ChromaCellRows& cells)
{
    const int cellsAcross = (image.width() - 1) / cell.width + 1;
    const int cellsDown = (image.height() - 1) / cell.height + 1;
    // Cells whose eight around lie in the image: a cell's chroma is read at its top-left pixel.
    const int from = std::max(firstCell, 1);
    const int to = std::min(lastCell, cellsAcross - 2);
    if (cellY < 1 || cellY > cellsDown - 2 || from > to || (to + 1) * cell.width >= image.width() ||
        (cellY + 1) * cell.height >= image.height())
        return;
    const int count = to - from + 3;  // with the cells on either side
    if (cells.from != from - 1 || cells.count != count) {
        cells.from = from - 1;
        cells.count = count;
        cells.chroma.resize(static_cast<std::size_t>(6 * count));
        std::fill(std::begin(cells.heldRows), std::end(cells.heldRows), -1);
    }
    // Each row of cells is read once for the three rows of cells that weigh it.
    auto rowOfCells = [&](int row, int component) {
        const int slot = row % 3;
        std::int16_t* cb = cells.chroma.data() + static_cast<std::size_t>(2 * slot * count);
        std::int16_t* cr = cb + count;
        if (cells.heldRows[slot] != row) {
            const std::uint8_t* samples = image.row(row * cell.height);
            for (int k = 0; k < count; ++k) {
                const std::uint8_t* pixel = samples + 3 * (cells.from + k) * cell.width;
                cb[k] = pixel[1];
                cr[k] = pixel[2];
            }
            cells.heldRows[slot] = row;
        }
        return component == 1 ? cb : cr;
    };
    for (int component = 1; component <= 2; ++component)
        markMayStandOut(rowOfCells(cellY - 1, component), rowOfCells(cellY, component),
                        rowOfCells(cellY + 1, component), count - 2, mayStand + (from - firstCell));
}

void markColourCellCandidates(const ImageRows& image, bool ycbcr, ChromaCell cell, int y, int first, int last,
                              std::uint8_t* flags, ColourRowPlanes& planes)
{
    if (!weighsChromaCells(ycbcr, cell, SpotJudging::SinglePhotograph) || first > last)
        return;
    const int cellY = y / cell.height;
    const int firstCell = first / cell.width, lastCell = last / cell.width;
    ColourRowPlanes::ChromaCellRows& cells = planes.chromaCells;
    std::vector<std::uint8_t>& standing = cells.standingOut;
    if (cells.row != cellY || cells.firstCell != firstCell ||
        standing.size() != static_cast<std::size_t>(lastCell - firstCell + 1)) {
        cells.row = cellY;
        cells.firstCell = firstCell;
        standing.assign(static_cast<std::size_t>(lastCell - firstCell + 1), 0);
        markCellsThatMayStandOut(image, cell, cellY, firstCell, lastCell, standing.data(), cells);
        forEachFlagged(standing.data(), 0, lastCell - firstCell, 1, [&](int index) {
            standing[static_cast<std::size_t>(index)] = chromaCellStandsOut(image, cell, firstCell + index, cellY);
        });
    }
    forEachFlagged(standing.data(), 0, lastCell - firstCell, 1, [&](int index) {
        const int cellX = firstCell + index;
        for (int x = std::max(first, cellX * cell.width); x <= std::min(last, cellX * cell.width + cell.width - 1); ++x)
            flags[x] |= kFirstCandidate | kSecondCandidate;
    });
}

void markIsolatedCandidates(const ImageRows& image, bool ycbcr, int y, int firstThreshold, int secondThreshold,
                            int first, int last, std::uint8_t* flags, ColourRowPlanes& planes, int rowsAround,
                            SpotJudging judging, std::int8_t* lifts)
{
    rowsAround = std::max(rowsAround, 1);
    const int slots = 2 * rowsAround + 1;
    if (planes.slotCount() != slots || planes.width != image.width() || planes.ycbcr != ycbcr) {
        planes.width = image.width();
        planes.ycbcr = ycbcr;
        planes.samples.assign(static_cast<std::size_t>(4 * slots) * static_cast<std::size_t>(planes.width), 0);
        planes.rowInSlot.assign(static_cast<std::size_t>(slots), -1);
    }
    auto plane = [&](int row, int channel) { return planes.plane(row, channel); };
    for (int row = std::max(y - rowsAround, 0); row <= std::min(y + rowsAround, image.height() - 1); ++row) {
        if (planes.holds(row))
            continue;
        convertRow(image.row(row), ycbcr, image.width(), plane(row, 0), plane(row, 1), plane(row, 2),
                   plane(row, kLuma));
        planes.rowInSlot[static_cast<std::size_t>(row % slots)] = row;
    }
    std::fill(flags + first, flags + last + 1, std::uint8_t{0});
    const std::size_t count = last >= first ? static_cast<std::size_t>(last - first + 1) : 0;
    const bool measure = lifts != nullptr && count > 0;
    if (measure) {
        planes.rises.resize(3 * count);
        planes.spreads.resize(3 * count);
    }
    // The ranks of the colour channels, for the lifts (luma takes no part in them).
    auto ranksOf = [&](std::vector<std::int16_t>& values, int channel) {
        return measure && channel != kLuma ? values.data() + static_cast<std::size_t>(channel) * count : nullptr;
    };
    // The detection treats thresholds below 1 as 1.
    firstThreshold = std::max(firstThreshold, 1);
    secondThreshold = std::max(secondThreshold, 1);
    // The second look in calm surroundings reads three pixels out.
    const bool calmLook = judging == SpotJudging::SinglePhotograph && count > 0 && rowsAround >= 3 && first >= 3 &&
                          last < image.width() - 3 && y >= 3 && y < image.height() - 3;
    for (int channel = 0; channel < 4; ++channel)
        markChannel(plane(y - 1, channel), plane(y, channel), plane(y + 1, channel), firstThreshold, secondThreshold,
                    neighborSpreadsPerTwenty(judging), first, last, flags, ranksOf(planes.rises, channel),
                    ranksOf(planes.spreads, channel), calmLook && channel == kLuma,
                    judging == SpotJudging::SinglePhotograph && channel == kLuma);
    if (calmLook)
        markCalmCandidates(planes, y, firstThreshold, secondThreshold, first, last, flags);
    // Across photographs a pixel must also rise two steps out, where the rows are held.
    if (judging == SpotJudging::AcrossPhotographs && count > 0 && rowsAround >= 2 && first >= 2 &&
        last < image.width() - 2 && y >= 2 && y < image.height() - 2)
        keepThoseRisingTwoStepsOut(planes, y, std::min(firstThreshold, secondThreshold), first, last, flags,
                                   planes.risingTwoStepsOut);
    if (measure)
        liftsOf(ranksOf(planes.rises, 0), ranksOf(planes.spreads, 0), ranksOf(planes.rises, 1),
                ranksOf(planes.spreads, 1), ranksOf(planes.rises, 2), ranksOf(planes.spreads, 2),
                static_cast<int>(count), lifts + first);
}
