#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/image_rows.h"

// The old values of the pixels a step overwrote in an image, oldest first. Putting them back from
// the newest to the oldest gives the image as it was before the first record, as long as every
// write to it was recorded. A log that is not keeping records nothing, so that a step can record
// unconditionally and let its caller decide whether the log is wanted.
class PixelUndoLog {
public:
    explicit PixelUndoLog(bool keeping = false) : keeping_(keeping) {}

    bool keeping() const { return keeping_; }

    // Notes pixel (x, y) of `image` as it is now, before the caller overwrites it.
    void record(const ImageRows& image, int x, int y)
    {
        if (!keeping_)
            return;
        OldPixel old{x, y, {}};
        std::memcpy(old.samples, image.pixel(x, y), sizeof old.samples);
        pixels_.push_back(old);
    }

    // Takes over the records of `newer`, a log of writes made after every write logged here.
    void append(const PixelUndoLog& newer)
    {
        pixels_.insert(pixels_.end(), newer.pixels_.begin(), newer.pixels_.end());
    }

    // Puts the old values back into `image`, newest first. The log keeps its records.
    void undo(ImageRows& image) const
    {
        for (auto old = pixels_.rbegin(); old != pixels_.rend(); ++old)
            std::memcpy(image.pixel(old->x, old->y), old->samples, sizeof old->samples);
    }

    // Calls visit(x, y) for every record, a pixel once for each time it was recorded.
    template <typename Visit>
    void forEachPixel(Visit visit) const
    {
        for (const OldPixel& old : pixels_)
            visit(old.x, old.y);
    }

private:
    struct OldPixel {
        int x;
        int y;
        std::uint8_t samples[3];
    };

    bool keeping_;
    std::vector<OldPixel> pixels_;
};
