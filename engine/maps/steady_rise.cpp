#include "maps/steady_rise.h"

#include <algorithm>
#include <cstdlib>

#include "common/image_rows.h"
#include "common/vector_loop.h"
#include "repair/detection_rules.h"
#include "repair/intensity.h"

namespace {

// The noise window: 7 x 7 pixels around each pixel.
constexpr int kNoiseReach = 3;
constexpr int kNoiseWindowPixels = (2 * kNoiseReach + 1) * (2 * kNoiseReach + 1);
static_assert(kSteadyRiseReach == kNoiseReach + 1, "the window's pixels each read their neighbours");

FLECKFIX_VECTOR_LOOP
void lumaOfRow(const std::uint8_t* __restrict samples, int width, std::int16_t* __restrict luma)
{
    for (int x = 0; x < width; ++x)
        luma[x] = static_cast<std::int16_t>(rgbLuma(samples[3 * x], samples[3 * x + 1], samples[3 * x + 2]));
}

// |8 x luma less the sum of its eight neighbours| for pixels 1 .. width - 2.
FLECKFIX_VECTOR_LOOP
void differencesOfRow(const std::int16_t* __restrict above, const std::int16_t* __restrict row,
                      const std::int16_t* __restrict below, int width, std::int16_t* __restrict differences)
{
    for (int x = 1; x < width - 1; ++x) {
        const int around =
            above[x - 1] + above[x] + above[x + 1] + row[x - 1] + row[x + 1] + below[x - 1] + below[x] + below[x + 1];
        differences[x] = static_cast<std::int16_t>(std::abs(8 * row[x] - around));
    }
}

FLECKFIX_VECTOR_LOOP
void addRowTo(const std::int16_t* __restrict added, const std::int16_t* __restrict taken, int from, int end,
              std::int16_t* __restrict sums)
{
    for (int x = from; x < end; ++x)
        sums[x] = static_cast<std::int16_t>(sums[x] + added[x] - taken[x]);
}

// rises[x] for x in first .. end - 1 of the row of luma `row`, between the rows `above` and
// `below`, from the column sums of the differences over the window's rows, in one pass.
FLECKFIX_VECTOR_LOOP
void risesOfRow(const std::int16_t* __restrict above, const std::int16_t* __restrict row,
                const std::int16_t* __restrict below, const std::int16_t* __restrict columnSums, int first, int end,
                std::int16_t* __restrict rises)
{
    // 1.25 x the mean of a difference over the window, each difference being 8 times a pixel's.
    constexpr float kNoisePerWindowSum = 1.25f / (8.0f * kNoiseWindowPixels);
    // Shifted to be positive, so that truncation rounds (half up), in a form that vectorises.
    constexpr float kShift = -kLeastSteadyRise;
    for (int x = first; x < end; ++x) {
        std::int32_t windowSum = 0;
        for (int i = -kNoiseReach; i <= kNoiseReach; ++i)
            windowSum += columnSums[x + i];
        const std::int16_t around[8] = {above[x - 1], above[x],     above[x + 1], row[x - 1],
                                        row[x + 1],   below[x - 1], below[x],     below[x + 1]};
        const int fourthLargest = RanksOfEight<std::int16_t>(around).fourthLargest;
        float noise = static_cast<float>(windowSum) * kNoisePerWindowSum;
        noise = noise > 1.0f ? noise : 1.0f;
        float shifted = static_cast<float>(kSteadyRiseUnit * (row[x] - fourthLargest)) / noise + kShift + 0.5f;
        shifted = shifted > 0.0f ? shifted : 0.0f;
        shifted = shifted < kMostSteadyRise + kShift ? shifted : kMostSteadyRise + kShift;
        rises[x] = static_cast<std::int16_t>(static_cast<int>(shifted) - static_cast<int>(kShift));
    }
}

}  // namespace

SteadyRiseRows::SteadyRiseRows(const ImageRows& photo)
    : photo_(photo), width_(photo.width()), luma_(static_cast<std::size_t>(kSlots) * static_cast<std::size_t>(width_)),
      differences_(luma_.size(), 0), columnSums_(static_cast<std::size_t>(width_), 0)
{
}

void SteadyRiseRows::readLumaRow(int y)
{
    lumaOfRow(photo_.row(y), width_, lumaRow(y));
}

void SteadyRiseRows::readDifferenceRow(int y)
{
    differencesOfRow(lumaRow(y - 1), lumaRow(y), lumaRow(y + 1), width_, differenceRow(y));
}

void SteadyRiseRows::rowRises(int y, int first, int end, std::int16_t* rises)
{
    if (end <= first)
        return;
    // Column sums of the differences over rows y - 3 .. y + 3, for columns 1 .. width - 2.
    if (y == lastRow_ + 1 && lastRow_ >= 0) {
        readLumaRow(y + kNoiseReach + 1);
        readDifferenceRow(y + kNoiseReach);
        addRowTo(differenceRow(y + kNoiseReach), differenceRow(y - kNoiseReach - 1), 1, width_ - 1, columnSums_.data());
    } else if (y != lastRow_) {
        for (int row = y - kSteadyRiseReach; row <= y + kSteadyRiseReach; ++row)
            readLumaRow(row);
        std::fill(columnSums_.begin(), columnSums_.end(), 0);
        for (int row = y - kNoiseReach; row <= y + kNoiseReach; ++row) {
            readDifferenceRow(row);
            for (int x = 1; x < width_ - 1; ++x)
                columnSums_[static_cast<std::size_t>(x)] =
                    static_cast<std::int16_t>(columnSums_[static_cast<std::size_t>(x)] + differenceRow(row)[x]);
        }
    }
    lastRow_ = y;

    risesOfRow(lumaRow(y - 1), lumaRow(y), lumaRow(y + 1), columnSums_.data(), first, end, rises);
}
