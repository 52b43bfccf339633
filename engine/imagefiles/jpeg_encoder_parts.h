#pragma once

// The steps of the "virtually lossless" save that the other JPEG writers share; for the JPEG
// writing code only. Each raises its errors through the encoder's error manager.

#include <jpeglib.h>

// Takes over the input's size, colour spaces, quantisation tables (a zero step becomes 1),
// component identifiers and sampling factors, and JFIF version and density. Must come before
// compression starts.
void copyLosslessParameters(const jpeg_decompress_struct& decoder, jpeg_compress_struct& encoder);

// True when the first marker the decoder saved is an Exif APP1; the encoder then writes no JFIF
// header of its own.
bool startsWithExif(const jpeg_decompress_struct& decoder);

// Writes the decoder's saved markers in file order, leaving out a JFIF or Adobe header that the
// encoder has already written.
void writeCopiedMarkers(const jpeg_decompress_struct& decoder, jpeg_compress_struct& encoder);
