#pragma once

// The pixels that one coded unit of a JPEG covers, from its top-left corner: 8 x 8 when the colour
// is stored in full, 16 x 16 for 4:2:0. Coding errors stay within the unit they arise in.
struct CodingUnit {
    int width = 8;
    int height = 8;
};

// The pixels that share one Cb and one Cr sample of a YCbCr JPEG, from the top-left corner: 1 x 1
// when the colour is stored in full, 2 x 1 for 4:2:2, 2 x 2 for 4:2:0.
struct ChromaCell {
    int width = 1;
    int height = 1;
};

// What the reports and the readers need to know about a decoded JPEG. Colour spaces are libjpeg's
// numbers (1 grayscale, 2 RGB, 3 YCbCr, 4 CMYK, 5 YCCK).
struct ImageInfo {
    int width = 0;
    int height = 0;
    int fileColorSpace = 0;
    int outputColorSpace = 0;
    CodingUnit codingUnit;
    ChromaCell chromaCell;
};

// libjpeg's numbers of the two colour spaces the repair works in.
constexpr int kColorSpaceRgb = 2;
constexpr int kColorSpaceYCbCr = 3;
