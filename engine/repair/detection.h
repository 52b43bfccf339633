#pragma once

#include "common/run_state.h"
#include "repair/detection_rules.h"
#include "repair/intensity.h"

class ImageRows;

// Detection functions (see DetectionFunction). None checks bounds: callers keep a margin.
int borderDetection(const RunState& state, const ImageRows& image, int threshold, int x, int y);
int neighborDetection(const RunState& state, const ImageRows& image, int threshold, int x, int y);
int neighborDetectionIndividualChannels(const RunState& state, const ImageRows& image, int threshold, int x, int y);

// The hot-pixel score of the automatic passes: the primary detection, capped by the secondary one
// when `state.secondaryDetection` is bound and the primary detected the pixel.
struct HotPixelScore {
    int score = 0;                     // very hot above veryHotThreshold, hot above 0
    bool rejectedBySecondary = false;  // the secondary scored exactly 0
};
HotPixelScore scoreHotPixel(const RunState& state, const ImageRows& image, int threshold, int x, int y);

// The same, for a primary score already known (a sweep that scored the primary itself).
HotPixelScore confirmHotPixel(const RunState& state, const ImageRows& image, int threshold, int x, int y,
                              int primaryScore);
