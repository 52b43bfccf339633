#pragma once

// What the reports need to know about a decoded JPEG. Colour spaces are libjpeg's numbers
// (1 grayscale, 2 RGB, 3 YCbCr, 4 CMYK, 5 YCCK).
struct ImageInfo {
    int width = 0;
    int height = 0;
    int fileColorSpace = 0;
    int outputColorSpace = 0;
};

// libjpeg's numbers of the two colour spaces the repair works in.
constexpr int kColorSpaceRgb = 2;
constexpr int kColorSpaceYCbCr = 3;
