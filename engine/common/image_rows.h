#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// An image held in memory as rows from the top, three interleaved 8-bit samples per pixel
// (R, G, B or Y, Cb, Cr, as decoded). Sample c of pixel (x, y) is row(y)[3 * x + c].
// The samples are one contiguous block; allocation throws std::bad_alloc when it cannot be had.
class ImageRows {
public:
    ImageRows() = default;
    ImageRows(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t rowSize() const { return static_cast<std::size_t>(width_) * 3; }

    std::uint8_t* row(int y) { return rows_[static_cast<std::size_t>(y)]; }
    const std::uint8_t* row(int y) const { return rows_[static_cast<std::size_t>(y)]; }
    std::uint8_t* pixel(int x, int y) { return row(y) + 3 * x; }
    const std::uint8_t* pixel(int x, int y) const { return row(y) + 3 * x; }

    // One pointer per row, in the form the codec reads and writes rows through.
    std::uint8_t** rowPointers() { return rows_.data(); }

private:
    int width_ = 0;
    int height_ = 0;
    // Samples come from malloc or aligned_alloc (see allocateSamples), so free gives them back.
    struct FreeSamples {
        void operator()(std::uint8_t* samples) const;
    };
    std::unique_ptr<std::uint8_t, FreeSamples> samples_;
    std::vector<std::uint8_t*> rows_;
};

// An image of the given size; ends the process with "Not enough memory to hold the image" when the
// memory cannot be had.
ImageRows allocateImageRows(int width, int height);

// Copies every row of `from` into `to`; both have the same size.
void copyImageRows(const ImageRows& from, ImageRows& to);
