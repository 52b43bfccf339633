#include "common/image_rows.h"

#include <cstring>
#include <new>

#include "common/messages.h"

namespace {

// Left uninitialised: every row is written by the decoder or a copy before it is read. The nothrow
// form, because AddressSanitizer ends the process on a refused throwing new instead of throwing, and
// a refusal must take the same way out in every build.
std::unique_ptr<std::uint8_t[]> allocateSamples(std::size_t bytes)
{
    std::uint8_t* samples = new (std::nothrow) std::uint8_t[bytes];
    if (samples == nullptr)
        throw std::bad_alloc();
    return std::unique_ptr<std::uint8_t[]>(samples);
}

}  // namespace

ImageRows::ImageRows(int width, int height)
    : width_(width), height_(height),
      samples_(allocateSamples(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height))),
      rows_(static_cast<std::size_t>(height))
{
    for (int y = 0; y < height; ++y)
        rows_[static_cast<std::size_t>(y)] = samples_.get() + static_cast<std::size_t>(y) * rowSize();
}

ImageRows allocateImageRows(int width, int height)
{
    try {
        return ImageRows(width, height);
    } catch (const std::bad_alloc&) {
        fatalError("Not enough memory to hold the image");
    }
}

void copyImageRows(const ImageRows& from, ImageRows& to)
{
    if (from.height() > 0)
        std::memcpy(to.row(0), from.row(0), from.rowSize() * static_cast<std::size_t>(from.height()));
}
