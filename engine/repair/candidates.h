#pragma once

#include <cstdint>
#include <vector>

#include "common/run_state.h"
#include "repair/candidate_flags.h"
#include "repair/isolated_detection.h"

class ImageRows;

// Writes the intensities of `width` pixels (3 samples each) in `measure` (not Other).
void measureRow(IntensityKind measure, const std::uint8_t* samples, int width, std::int16_t* intensities);

// The intensities of the rows around one row of an image, in the measure given, so that a sweep
// computes each row's intensities once instead of once per reading pixel. The window moves down.
class IntensityWindow {
public:
    // `reach`: how many rows above and below the centre row are kept.
    IntensityWindow(const ImageRows& image, IntensityKind measure, int reach);

    // Makes rows y - reach .. y + reach readable; y must not decrease between calls, and those rows
    // must lie inside the image.
    void centreOn(int y);

    // The intensities of row `y`, one per column; y within reach of the centre row.
    const std::int16_t* row(int y) const { return rows_[static_cast<std::size_t>(y - firstRow_)]; }

    const ImageRows& image() const { return image_; }
    IntensityKind measure() const { return measure_; }
    // Rows the Isolated screen converted, kept for the window's lifetime.
    ColourRowPlanes& colourPlanes() const { return colourPlanes_; }

private:
    const ImageRows& image_;
    IntensityKind measure_;
    int reach_;
    int lastComputedRow_ = -1;
    std::vector<std::int16_t> intensities_;  // 2 x reach + 1 rows, row y in slot y % (2 x reach + 1)
    int firstRow_ = 0;                       // the centre row less reach
    std::vector<const std::int16_t*> rows_;  // rows firstRow_ .. firstRow_ + 2 x reach
    mutable ColourRowPlanes colourPlanes_;
};

// Cheap screens of a whole row for two thresholds at once: each sets, in flags[x] for x = first ..
// last, kFirstCandidate and kSecondCandidate on a set of pixels that holds every pixel that the
// detection scores above 0 with the first and the second threshold.
enum class CandidateScreen {
    Neighbor,  // Neighbor Detection: marks exactly the pixels it scores above 0
    Border,    // Border Detection: the centre against eight pixels of its ring
    Isolated,  // Isolated Pixel Detection: each colour channel and luma against the eight neighbours
    None,      // no screen: every pixel is a candidate
};
// The screen for a detection and an intensity measure.
CandidateScreen candidateScreenFor(DetectionKind detection, IntensityKind measure);

// How many rows above and below a screen reads.
int candidateScreenReach(CandidateScreen screen, int detectionRadius);

// Marks the candidates of row `y` (overwriting flags[first .. last]); `window` must be centred on y.
void markCandidates(CandidateScreen screen, const IntensityWindow& window, int y, int detectionRadius,
                    int firstThreshold, int secondThreshold, int first, int last, std::uint8_t* flags);

// A pixel's intensity and its eight neighbours', in neighbour order, with the fourth-largest of
// these: the reference of Neighbor Detection and the median of Neighbor Median.
struct Neighborhood {
    int centre;
    int neighbors[8];
    int fourthLargest;
};

// The neighbourhood of pixel (x, y) from the window's intensities; the window must be centred on y.
Neighborhood neighborhoodFromWindow(const IntensityWindow& window, int x, int y);

// Whether the sweep scores the candidates of `screen` from the window's intensities (scoreFromWindow)
// rather than through the bound detection function.
inline bool scoresFromWindow(CandidateScreen screen)
{
    return screen == CandidateScreen::Neighbor || screen == CandidateScreen::Border;
}

// The score of pixel (x, y) by the detection that `screen` stands for (Neighbor or Border), from the
// window's intensities and the pixel's neighbourhood; the window must be centred on y. Equals the
// detection function's score.
int scoreFromWindow(CandidateScreen screen, const IntensityWindow& window, const Neighborhood& neighborhood,
                    int detectionRadius, int threshold, int x, int y);
