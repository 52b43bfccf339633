#pragma once

#include <cstdio>

#include "common/image_rows.h"
#include "imagefiles/jpeg_input.h"

// Writes `rgb` as an uncompressed 24-bit Windows BMP on `file`: a 14-byte file header, a 40-byte
// info header, then the rows from the bottom up as B, G, R with zero padding to 4 bytes. The pixel
// density comes from the input's JFIF density when it is given in dots per centimetre. Returns
// false after a write error, with "Output file write error --- out of disk space?" on standard error.
bool writeBmpOutput(const InputJpeg& input, const ImageRows& rgb, std::FILE* file);
