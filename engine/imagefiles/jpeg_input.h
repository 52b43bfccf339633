#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/image_info.h"
#include "common/image_rows.h"

struct JpegDecoderParts;

// Told how many rows from the top of an image are complete.
using RowsRead = std::function<void(int rows)>;

struct InputDecodeSettings {
    int copyMarkers = 2;         // 0 none, 1 comments, 2 comments and APP0..APP15
    bool keepColorSpace = true;  // decode RGB and YCbCr files without colour conversion
    bool fancyUpsampling = false;
    int imagesHeld = 2;  // whole decoded images the caller will allocate (see `start`)
    // Decode through a buffer of the whole image's DCT coefficients and keep it until `finish`
    // (the block-exact save writes them).
    bool keepCoefficients = false;
};

// The JPEG being repaired, from its header to its decoded rows. Library errors print the
// library's message on standard error and make the step return false; the object stays
// safe to destroy. The decoder (and the markers it saved) lives until the object goes.
class InputJpeg {
public:
    InputJpeg();
    ~InputJpeg();
    InputJpeg(const InputJpeg&) = delete;
    InputJpeg& operator=(const InputJpeg&) = delete;

    // False when the file cannot be opened for reading.
    bool open(const std::string& path);

    // Reads the header, chooses the decoded colour space and starts decompression. Ends the run
    // through fatalError, before anything large is allocated, when the decoder's buffers and
    // `settings.imagesHeld` images of the announced size would not fit in the available memory.
    bool start(const InputDecodeSettings& settings);

    ImageInfo info() const;
    // False when the samples were converted to RGB (the file is neither RGB nor YCbCr, or asked).
    bool keptColorSpace() const;

    // Reads every row into `rows` (of the decoded size); returns how many arrived, or -1 after a
    // library error. `rowsRead`, when given, is told after each row how many rows from the top are
    // complete.
    int readAllRows(ImageRows& rows, const RowsRead& rowsRead = {});

    // After readAllRows, with InputDecodeSettings::keepCoefficients: decodes the kept coefficients
    // once more into `rows`, giving exactly the rows of the first reading. Returns as readAllRows.
    int readAllRowsAgain(ImageRows& rows);

    // Finishes decompression and closes the file.
    bool finish();

    JpegDecoderParts& parts() { return *parts_; }
    const JpegDecoderParts& parts() const { return *parts_; }

private:
    std::unique_ptr<JpegDecoderParts> parts_;
    bool keptColorSpace_ = true;
};

// A second JPEG (a dark frame), decoded whole to RGB.
struct SecondImage {
    ImageInfo info;
    ImageRows rows;
};

// Decodes another JPEG file completely to RGB, with chroma upsampling as the input image gets it
// (`EngineOptions::fancyUpsampling`). Ends the process on failure: a file that cannot be opened
// with "Error - can't open input file %s" and status 1; a decoding error with the library's
// message and status -1; a file that does not decode to RGB with the colour-space error; an image
// too large for the available memory with the memory error.
SecondImage loadSecondImage(const std::string& path, bool fancyUpsampling);

// What the caller of readSecondImage hears while the image is read: `sized` is called with the
// rows and what the header says once their size is known, before any is read (it may end the
// run), and `rowsRead` after each row.
struct SecondImageReading {
    std::function<void(const ImageRows& rows, const ImageInfo& info)> sized;
    RowsRead rowsRead;
};

// loadSecondImage into rows that the caller owns, so that work on other threads can read the rows
// already there while the rest arrive, and can be stopped before the rows go. Rows that already
// have the image's size keep their memory: a series of photographs of one size is read into the
// same pages, which the system then need not hand out and clear again for each.
ImageInfo readSecondImage(const std::string& path, bool fancyUpsampling, ImageRows& rows,
                          const SecondImageReading& reading = {});
