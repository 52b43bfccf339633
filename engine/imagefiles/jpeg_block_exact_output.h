#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "imagefiles/image_rows.h"
#include "imagefiles/jpeg_input.h"

struct CoefficientReading;

// The quantised DCT coefficients of the JPEG being repaired, read by a decoder of their own from
// the file's start, so that the read can go on while the pixels are decoded and repaired. The
// pixel decoder reports what is wrong with the file; this read keeps its messages to itself until
// `finishReading` needs them.
class InputCoefficients {
public:
    InputCoefficients();
    ~InputCoefficients();  // waits for a read in progress
    InputCoefficients(const InputCoefficients&) = delete;
    InputCoefficients& operator=(const InputCoefficients&) = delete;

    // Starts reading the file at `path`: on a thread of its own when `inBackground`, else only in
    // finishReading.
    void startReading(const std::string& path, bool inBackground);

    // Waits for the read to end; false, with the reason on standard error, when it failed.
    bool finishReading();

    CoefficientReading& reading() { return *reading_; }

private:
    std::unique_ptr<CoefficientReading> reading_;
};

// How many 8x8 blocks, over all components, a block-exact save wrote anew.
struct BlockExactSaveCounts {
    std::int64_t blocks = 0;
    std::int64_t reencodedBlocks = 0;
};

// Writes `work` as a JPEG on `file` that keeps the input file's quantised DCT coefficients, bit for
// bit, in every block whose pixels are the same in `work` as in `decoded` (the input as it was
// decoded, before any repair). A block that holds a changed pixel is encoded anew from `work`
// exactly as the "virtually lossless" save encodes it: the input's tables and sampling, the
// library's colour conversion and downsampling, the accurate integer DCT. For a subsampled
// component that block covers the pixels of its whole MCU.
//
// `coefficients` must have been started on the input's file. The output is one sequential Huffman
// scan with the library's standard tables, whatever the input's coding (progressive and
// arithmetic-coded input included); the restart interval is kept. Headers and markers are those of
// the "virtually lossless" save. `decoded` is released as soon as it has been compared. Returns
// false after a library error, whose message is on standard error.
bool writeBlockExactJpeg(InputJpeg& input, InputCoefficients& coefficients, ImageRows decoded,
                         const ImageRows& work, std::FILE* file, BlockExactSaveCounts& counts);
