#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The marks that the candidate screens leave in a row of flags, one byte per pixel, and the walks
// over them: a pixel marked kFirstCandidate may score above 0 at the first threshold of a sweep,
// one marked kSecondCandidate at the second.
inline constexpr std::uint8_t kFirstCandidate = 1;
inline constexpr std::uint8_t kSecondCandidate = 2;

// Calls visit(x) for every x of first .. last whose flag has one of `bits`, from the left. Marked
// pixels are rare, so the flags are read eight at a time. `visit` may change the flags it visits.
template <typename Visit>
void forEachFlagged(const std::uint8_t* flags, int first, int last, std::uint8_t bits, Visit&& visit)
{
    const std::uint64_t inEveryByte = 0x0101010101010101ull * bits;
    int x = first;
    for (; x + 7 <= last; x += 8) {
        std::uint64_t eight = 0;  // flag x + i in byte i counted from the lowest
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&eight, flags + x, sizeof eight);
        } else {
            for (int i = 0; i < 8; ++i)
                eight |= std::uint64_t{flags[x + i]} << (8 * i);
        }
        eight &= inEveryByte;
        while (eight != 0) {
            const int byte = std::countr_zero(eight) / 8;
            visit(x + byte);
            eight &= ~(std::uint64_t{0xFF} << (8 * byte));
        }
    }
    for (; x <= last; ++x)
        if (flags[x] & bits)
            visit(x);
}

// How many x of first .. last have a flag with one of `bits`.
int countFlagged(const std::uint8_t* flags, int first, int last, std::uint8_t bits);

// Calls visit(x, flag) for every x of 0 .. width - 1 whose flag is not 0, from the left.
template <typename Visit>
void forEachMarked(const std::uint8_t* flags, int width, Visit&& visit)
{
    forEachFlagged(flags, 0, width - 1, 0xFF, [&](int x) { visit(x, flags[x]); });
}
