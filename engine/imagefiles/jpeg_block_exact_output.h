#pragma once

#include <cstdint>
#include <cstdio>

#include "common/image_rows.h"
#include "common/pixel_undo_log.h"
#include "imagefiles/jpeg_input.h"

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
// `input` must have been decoded with `InputDecodeSettings::keepCoefficients`; its coefficients are
// changed in place. The output is one sequential Huffman scan with the library's standard tables,
// whatever the input's coding (progressive and arithmetic-coded input included); the restart
// interval is kept. Headers and markers are those of the "virtually lossless" save. `decoded` is
// released as soon as it has been compared. The comparison and the new blocks are shared out among
// threads (runTasksInParallel); the file does not depend on how many. Returns false after a library
// error, whose message is on standard error.
//
// When the caller knows that `work` can differ from `decoded` only in the pixels a log lists, it
// passes the log as `onlyDifferences`, and only those pixels are compared.
bool writeBlockExactJpeg(InputJpeg& input, ImageRows decoded, const ImageRows& work, std::FILE* file,
                         BlockExactSaveCounts& counts, const PixelUndoLog* onlyDifferences = nullptr);
