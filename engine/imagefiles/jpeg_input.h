#pragma once

#include <string>

#include "imagefiles/image_info.h"
#include "imagefiles/image_rows.h"

// A second JPEG (a dark frame), decoded whole to RGB.
struct SecondImage {
    ImageInfo info;
    ImageRows rows;
};

// Decodes another JPEG file completely to RGB. Ends the process on failure: a file that cannot be
// opened with "Error - can't open input file %s" and status 1; a decoding error with the library's
// message and status -1; a file that does not decode to RGB with the colour-space error.
SecondImage loadSecondImage(const std::string& path);
