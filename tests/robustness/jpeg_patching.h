#pragma once

// Reading and damaging the headers of a good JPEG file in place: the position of a header segment,
// the frame size.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace robustness {

// Position of the first header segment (the 0xFF byte of its marker) whose code `accepts`, looking
// only before the first scan.
template <typename Accepts>
std::size_t findSegment(const std::string& jpeg, Accepts accepts)
{
    std::size_t position = 2;
    while (position + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[position]) == 0xFF) {
        const int marker = static_cast<unsigned char>(jpeg[position + 1]);
        if (accepts(marker))
            return position;
        if (marker == 0xDA)
            break;
        const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(jpeg[position + 2])) << 8 |
                                   static_cast<unsigned char>(jpeg[position + 3]);
        position += 2 + length;
    }
    throw std::runtime_error("segment not found");
}

inline std::size_t findFrame(const std::string& jpeg)
{
    return findSegment(jpeg, [](int marker) { return marker >= 0xC0 && marker <= 0xC2; });
}

// Width and height from the frame header (SOF0, SOF1 or SOF2).
inline std::pair<int, int> frameSize(const std::string& jpeg)
{
    const std::size_t frame = findFrame(jpeg);
    const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(jpeg[frame + offset]); };
    return {byte(7) << 8 | byte(8), byte(5) << 8 | byte(6)};
}

// The file with the size in its frame header (SOF0, SOF1 or SOF2) replaced.
inline std::string withFrameSize(std::string jpeg, int width, int height)
{
    const std::size_t frame = findFrame(jpeg);
    jpeg[frame + 5] = static_cast<char>(height >> 8);
    jpeg[frame + 6] = static_cast<char>(height & 0xFF);
    jpeg[frame + 7] = static_cast<char>(width >> 8);
    jpeg[frame + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

}  // namespace robustness
