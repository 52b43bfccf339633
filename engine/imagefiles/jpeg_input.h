#pragma once

#include <string>

#include "imagefiles/image_rows.h"

// What the reports need to know about a decoded JPEG. Colour spaces are libjpeg's numbers
// (1 grayscale, 2 RGB, 3 YCbCr, 4 CMYK, 5 YCCK).
struct ImageInfo {
    int width = 0;
    int height = 0;
    int fileColorSpace = 0;
    int outputColorSpace = 0;
};

// A second JPEG (a dark frame), decoded whole to RGB.
struct SecondImage {
    ImageInfo info;
    ImageRows rows;
};

// Decodes another JPEG file completely to RGB. Ends the process on failure: a file that cannot be
// opened with "Error - can't open input file %s" and status 1; a decoding error with the library's
// message and status -1; a file that does not decode to RGB with the colour-space error.
SecondImage loadSecondImage(const std::string& path);
