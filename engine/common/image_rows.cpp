#include "common/image_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "common/messages.h"

namespace {

// Samples of a photograph take tens of megabytes, which the decoder first touches row by row. In
// 2 MB pages the kernel takes a 512th of the page faults: on the 24-megapixel benchmark photograph
// the system time of a -g3 run fell from about 0.09 s to 0.04 s. Elsewhere, and for small images,
// the usual allocation.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

// Left uninitialised: every row is written by the decoder or a copy before it is read. Allocated
// with malloc, which returns null where a throwing new would end the process under
// AddressSanitizer, so that a refusal takes the same way out in every build.
std::uint8_t* allocateSamples(std::size_t bytes)
{
#ifdef __linux__
    if (bytes >= 2 * kLargePage) {
        const std::size_t whole = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        void* samples = std::aligned_alloc(kLargePage, whole);
        if (samples == nullptr)
            throw std::bad_alloc();
        madvise(samples, whole, MADV_HUGEPAGE);  // advice only: without it the pages stay small
        return static_cast<std::uint8_t*>(samples);
    }
#endif
    void* samples = std::malloc(std::max<std::size_t>(bytes, 1));
    if (samples == nullptr)
        throw std::bad_alloc();
    return static_cast<std::uint8_t*>(samples);
}

}  // namespace

void ImageRows::FreeSamples::operator()(std::uint8_t* samples) const
{
    std::free(samples);
}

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
