#pragma once

#include "run/run_state.h"

class ImageRows;

// Intensity measures, 0..765.
int pixelIntensityRgb(const ImageRows& image, int x, int y);    // R + G + B
int pixelIntensityYCbCr(const ImageRows& image, int x, int y);  // 3 x Y

// The index of the fourth-largest of eight values, equal values counted separately.
// Overwrites entries of `values`; the last of equal maxima wins.
int fourthLargestIndex(int values[8]);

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
