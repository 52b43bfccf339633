#pragma once

#include <cstdio>

#include "common/image_rows.h"
#include "common/row_arrival.h"
#include "imagefiles/jpeg_input.h"

// Writes `work` (samples in the colour space the input was decoded to) as a JPEG on `file`.
// Quality 1..100 scales the library's standard tables; quality 0 is the "virtually lossless"
// save that takes over the input's quantisation tables, sampling factors and JFIF data. The
// input's saved comment and APPn markers follow the library's own headers, and no JFIF header is
// written when the input's first saved marker is Exif. Returns false after an encoder error,
// whose message is on standard error.
//
// With `rowsReady`, the rows are encoded an MCU row at a time, each once `rowsReady` has seen it
// arrive, so that another thread can still be finishing the rows below; false when it stops first.
bool writeJpegOutput(InputJpeg& input, const ImageRows& work, int quality, std::FILE* file,
                     RowArrival* rowsReady = nullptr);
