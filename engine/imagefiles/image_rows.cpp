#include "imagefiles/image_rows.h"

#include <cstring>

ImageRows::ImageRows(int width, int height)
    : width_(width), height_(height),
      // Left uninitialised: every row is written by the decoder or a copy before it is read.
      samples_(new std::uint8_t[static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height)]),
      rows_(static_cast<std::size_t>(height))
{
    for (int y = 0; y < height; ++y)
        rows_[static_cast<std::size_t>(y)] = samples_.get() + static_cast<std::size_t>(y) * rowSize();
}

void copyImageRows(const ImageRows& from, ImageRows& to)
{
    if (from.height() > 0)
        std::memcpy(to.row(0), from.row(0), from.rowSize() * static_cast<std::size_t>(from.height()));
}
