/*
 * Turns rows of three-byte samples into 16-bit intensities and screens each row cheaply into flag
 * bytes marking which pixels could score above 0 at the first and second thresholds.
 * candidateScreenFor picks the screen from the detection and measure, and candidateScreenReach
 * gives how many rows it needs above and below the centre. IntensityWindow keeps those measured
 * rows in a rolling ring and is recentred row by row before markCandidates fills the flags. For a
 * pixel, neighborhoodFromWindow gathers its neighbours once and scoreFromWindow scores it at a
 * chosen threshold.
 */
#include "repair/candidates.h"

#include <algorithm>

#include "common/image_rows.h"
#include "common/vector_loop.h"
#include "repair/detection.h"
#include "repair/detection_rules.h"
#include "repair/intensity.h"

namespace {

// Each pixel is three consecutive bytes; its intensity is narrowed to 16 bits, which the +-768
// range noted below fits.
FLECKFIX_VECTOR_LOOP
void computeRgbSums(const std::uint8_t* __restrict samples, std::int16_t* __restrict intensities, int width)
{
    for (int x = 0; x < width; ++x)
        intensities[x] = static_cast<std::int16_t>(rgbIntensity(samples + 3 * x));
}

// Same layout as computeRgbSums, taking ycbcrIntensity of each pixel instead; measureRow chooses
// between the two.
FLECKFIX_VECTOR_LOOP
void computeThreeTimesY(const std::uint8_t* __restrict samples, std::int16_t* __restrict intensities, int width)
{
    for (int x = 0; x < width; ++x)
        intensities[x] = static_cast<std::int16_t>(ycbcrIntensity(samples + 3 * x));
}

// Neighbor Detection scores above 0 exactly when c - b > max(3t, 2), with b the fourth-largest of
// the eight neighbours: (c - b) / 3 must reach 1 as well. b is below a limit exactly when at least
// five neighbours are, so counting needs no sorting and vectorises. 16-bit arithmetic throughout
// (intensities and limits lie within +-768) lets the compiler use 16-bit lanes.
FLECKFIX_VECTOR_LOOP
void markNeighbor(const std::int16_t* __restrict above, const std::int16_t* __restrict centre,
                  const std::int16_t* __restrict below, int firstMargin, int secondMargin, int first, int last,
                  std::uint8_t* __restrict flags)
{
    // Reads columns first - 1 .. last + 1 of all three rows, so those columns must lie inside the
    // rows.
    for (int x = first; x <= last; ++x) {
        const std::int16_t firstLimit = static_cast<std::int16_t>(centre[x] - firstMargin);
        const std::int16_t secondLimit = static_cast<std::int16_t>(centre[x] - secondMargin);
        const std::int16_t neighbors[8] = {above[x - 1],  above[x],     above[x + 1], centre[x - 1],
                                           centre[x + 1], below[x - 1], below[x],     below[x + 1]};
        // The counts stay 16-bit like the intensities so the loop keeps one lane width. Example:
        // margin 3 and centre 100 give limit 97; five neighbours below 97 put the fourth-largest
        // below 97, so c - b exceeds 3.
        std::int16_t firstDarker = 0;
        std::int16_t secondDarker = 0;
        for (int n = 0; n < 8; ++n) {
            firstDarker = static_cast<std::int16_t>(firstDarker + (neighbors[n] < firstLimit));
            secondDarker = static_cast<std::int16_t>(secondDarker + (neighbors[n] < secondLimit));
        }
        flags[x] = static_cast<std::uint8_t>((firstDarker >= 5 ? kFirstCandidate : 0) |
                                             (secondDarker >= 5 ? kSecondCandidate : 0));
    }
}

// Border Detection rejects the centre c when a ring pixel is brighter than both 0 and c - 3t; a
// centre that is not rejected scores c / 3 minus the ring's mean, so it needs c >= 3. Eight ring
// pixels (corners and middles of the sides) stand for the ring: a pixel they reject is rejected.
FLECKFIX_VECTOR_LOOP
void markBorder(const std::int16_t* __restrict top, const std::int16_t* __restrict middle,
                const std::int16_t* __restrict bottom, int radius, int firstMargin, int secondMargin, int first,
                int last, std::uint8_t* __restrict flags)
{
    const std::int16_t zero = 0;
    // Reads columns first - radius .. last + radius of the rows `radius` above and below.
    for (int x = first; x <= last; ++x) {
        const std::int16_t centre = middle[x];
        const std::int16_t ring[8] = {
            top[x - radius],    top[x],    top[x + radius],   middle[x - radius], middle[x + radius],
            bottom[x - radius], bottom[x], bottom[x + radius]};
        std::int16_t brightest = ring[0];
        for (int n = 1; n < 8; ++n)
            brightest = std::max(brightest, ring[n]);
        // Clamping at 0 means a ring pixel at or below 0 never rejects the centre, even when c -
        // 3t is negative.
        const std::int16_t firstLimit = std::max(zero, static_cast<std::int16_t>(centre - firstMargin));
        const std::int16_t secondLimit = std::max(zero, static_cast<std::int16_t>(centre - secondMargin));
        const bool bright = centre >= 3;
        flags[x] = static_cast<std::uint8_t>((bright && brightest <= firstLimit ? kFirstCandidate : 0) |
                                             (bright && brightest <= secondLimit ? kSecondCandidate : 0));
    }
}

}  // namespace

void measureRow(IntensityKind measure, const std::uint8_t* samples, int width, std::int16_t* intensities)
{
    // Any measure other than RgbSum, Other included, is measured as 3 x Y.
    if (measure == IntensityKind::RgbSum)
        computeRgbSums(samples, intensities, width);
    else
        computeThreeTimesY(samples, intensities, width);
}

// One slot of width intensities per row from y - reach to y + reach; rows_ holds one pointer per
// slot.
IntensityWindow::IntensityWindow(const ImageRows& image, IntensityKind measure, int reach)
    : image_(image), measure_(measure), reach_(reach),
      intensities_(static_cast<std::size_t>(2 * reach + 1) * static_cast<std::size_t>(image.width())),
      rows_(static_cast<std::size_t>(2 * reach + 1))
{
}

void IntensityWindow::centreOn(int y)
{
    // Row r lives in slot r mod (2 x reach + 1). Example: reach 1 gives 3 slots, and centre 5
    // holds rows 4, 5, 6 in slots 1, 2, 0; centreOn(6) measures only row 7, into slot 1, the slot
    // of row 4 which just left.
    const std::size_t slots = rows_.size();
    auto slotStart = [&](int row) {
        return intensities_.data() + static_cast<std::size_t>(row) % slots * static_cast<std::size_t>(image_.width());
    };
    const int lastRow = y + reach_;
    // Rows up to lastComputedRow_ are taken as already in their slots, so y must not decrease
    // between calls: a smaller centre would read slots that have since been reused.
    for (int row = std::max(lastComputedRow_ + 1, y - reach_); row <= lastRow; ++row)
        measureRow(measure_, image_.row(row), image_.width(), slotStart(row));
    lastComputedRow_ = std::max(lastComputedRow_, lastRow);
    firstRow_ = y - reach_;
    // rows_[slot] points at row firstRow_ + slot, so the pointers run top to bottom whatever the
    // ring's rotation.
    for (std::size_t slot = 0; slot < slots; ++slot)
        rows_[slot] = slotStart(firstRow_ + static_cast<int>(slot));
}

CandidateScreen candidateScreenFor(DetectionKind detection, IntensityKind measure)
{
    // Reads the samples, not the intensities, so it serves any measure.
    if (detection == DetectionKind::IsolatedPixel)
        return CandidateScreen::Isolated;
    // With an Other measure only the Isolated screen applies; every other detection gets None.
    if (measure == IntensityKind::Other)
        return CandidateScreen::None;
    switch (detection) {
    case DetectionKind::Neighbor: return CandidateScreen::Neighbor;
    case DetectionKind::Border: return CandidateScreen::Border;
    case DetectionKind::NeighborIndividualChannels:
    case DetectionKind::IsolatedPixel:
    case DetectionKind::Other: break;
    }
    return CandidateScreen::None;
}

int candidateScreenReach(CandidateScreen screen, int detectionRadius)
{
    // Neighbor reads one row either side and Border reads `detectionRadius`; Isolated reads
    // samples rather than the window, and None reads nothing.
    switch (screen) {
    case CandidateScreen::Neighbor: return 1;
    case CandidateScreen::Border: return detectionRadius;
    case CandidateScreen::Isolated:
    case CandidateScreen::None: break;
    }
    return 0;
}

void markCandidates(CandidateScreen screen, const IntensityWindow& window, int y, int detectionRadius,
                    int firstThreshold, int secondThreshold, int first, int last, std::uint8_t* flags)
{
    switch (screen) {
    case CandidateScreen::Neighbor:
        // The margins are thresholds times 3 because the scores divide intensity differences by 3;
        // the floor of 2 is the Neighbor rule described above.
        markNeighbor(window.row(y - 1), window.row(y), window.row(y + 1), std::max(3 * firstThreshold, 2),
                     std::max(3 * secondThreshold, 2), first, last, flags);
        break;
    case CandidateScreen::Border:
        // Border margins have no floor; markBorder clamps its limits at 0 instead.
        markBorder(window.row(y - detectionRadius), window.row(y), window.row(y + detectionRadius), detectionRadius,
                   3 * firstThreshold, 3 * secondThreshold, first, last, flags);
        break;
    case CandidateScreen::Isolated:
        // The detection reads YCbCr samples only when the measure is 3 x Y.
        // The rows around are kept converted for the detection of the candidates.
        markIsolatedCandidates(window.image(), window.measure() == IntensityKind::ThreeTimesY, y, firstThreshold,
                               secondThreshold, first, last, flags, window.colourPlanes(),
                               isolatedDetectionReach(detectionRadius));
        break;
    case CandidateScreen::None:
        // Without a screen every pixel is marked at both thresholds, so none is ruled out.
        std::fill(flags + first, flags + last + 1, std::uint8_t{kFirstCandidate | kSecondCandidate});
        break;
    }
}

Neighborhood neighborhoodFromWindow(const IntensityWindow& window, int x, int y)
{
    // fourthLargest is found once here, so a score at either threshold can reuse it.
    Neighborhood neighborhood;
    auto intensity = [&window](int i, int j) { return static_cast<int>(window.row(j)[i]); };
    neighborhood.centre = intensity(x, y);
    readNeighborIntensities(intensity, x, y, neighborhood.neighbors);
    neighborhood.fourthLargest = fourthLargestValue(neighborhood.neighbors);
    return neighborhood;
}

int scoreFromWindow(CandidateScreen screen, const IntensityWindow& window, const Neighborhood& neighborhood,
                    int detectionRadius, int threshold, int x, int y)
{
    // Border scores from its whole ring in the window; every other screen, Isolated and None
    // included, uses the Neighbor Detection score from the centre and fourth-largest.
    if (screen == CandidateScreen::Border) {
        auto intensity = [&window](int i, int j) { return static_cast<int>(window.row(j)[i]); };
        return borderDetectionScore(intensity, detectionRadius, threshold, x, y);
    }
    return neighborDetectionScoreOf(neighborhood.centre, neighborhood.fourthLargest, threshold);
}
