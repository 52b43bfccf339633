#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "common/image_rows.h"

// The old values of the pixels a step overwrote in an image, oldest first. Putting them back from
// the newest to the oldest gives the image as it was before the first record, as long as every
// write to it was recorded.
//
// A log keeps at most `maxRecords` records. One that would grow beyond them gives up: it drops
// what it holds and records nothing more, and keeping() turns false, so that its owner knows it
// cannot undo. A log made not keeping records nothing, so that a step can record unconditionally
// and leave it to its caller whether a log is wanted.
class PixelUndoLog {
public:
    explicit PixelUndoLog(bool keeping = false, std::size_t maxRecords = std::numeric_limits<std::size_t>::max())
        : keeping_(keeping), maxRecords_(maxRecords)
    {
    }

    // True while the log holds every write recorded since it was made.
    bool keeping() const { return keeping_; }
    bool empty() const { return pixels_.empty(); }
    std::size_t maxRecords() const { return maxRecords_; }
    // How many more records the log takes before it gives up.
    std::size_t recordsLeft() const { return maxRecords_ - pixels_.size(); }

    // How many records take up to `bytes` of memory.
    static std::size_t recordsWithin(std::uint64_t bytes) { return static_cast<std::size_t>(bytes / sizeof(OldPixel)); }

    // Notes pixel (x, y) of `image` as it is now, before the caller overwrites it.
    void record(const ImageRows& image, int x, int y)
    {
        if (!keeping_)
            return;
        if (pixels_.size() >= maxRecords_) {
            giveUp();
            return;
        }
        OldPixel old{x, y, {}};
        std::memcpy(old.samples, image.pixel(x, y), sizeof old.samples);
        pixels_.push_back(old);
    }

    // Takes over the records of `newer`, a log of writes made after every write logged here.
    void append(const PixelUndoLog& newer)
    {
        if (!keeping_)
            return;
        if (!newer.keeping_ || newer.pixels_.size() > maxRecords_ - pixels_.size()) {
            giveUp();
            return;
        }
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

    void giveUp()
    {
        keeping_ = false;
        std::vector<OldPixel>().swap(pixels_);
    }

    bool keeping_;
    std::size_t maxRecords_;
    std::vector<OldPixel> pixels_;
};
