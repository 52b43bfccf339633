#pragma once

#include <algorithm>

#include "repair/neighborhood.h"

// The detection rules over any source of intensities: `intensity` is a callable (x, y) -> int,
// either the image's pixels in the bound measure or rows of intensities a sweep already holds.

// The index of the fourth-largest of eight values, equal values counted separately.
// Overwrites entries of `values`; the last of equal maxima wins.
int fourthLargestIndex(int values[8]);

// The value at fourthLargestIndex of eight values, without changing them: the fourth-largest of
// the values, or 0 when that is negative (fourthLargestIndex's running maximum starts at 0).
// A sorting network of 19 compare-exchanges, in arithmetic rather than comparisons so that the
// compiler makes no branch of them: the order of intensities is as good as random.
inline int fourthLargestValue(const int values[8])
{
    int v0 = values[0], v1 = values[1], v2 = values[2], v3 = values[3];
    int v4 = values[4], v5 = values[5], v6 = values[6], v7 = values[7];
    auto order = [](int& low, int& high) {
        // In 64 bits, so that no pair of ints overflows; the mask is all ones when high < low.
        const long long difference = static_cast<long long>(high) - low;
        const int swap = static_cast<int>(difference & (difference >> 63));
        low += swap;
        high -= swap;
    };
    order(v0, v2), order(v1, v3), order(v4, v6), order(v5, v7);
    order(v0, v4), order(v1, v5), order(v2, v6), order(v3, v7);
    order(v0, v1), order(v2, v3), order(v4, v5), order(v6, v7);
    order(v2, v4), order(v3, v5);
    order(v1, v4), order(v3, v6);
    order(v1, v2), order(v3, v4), order(v5, v6);
    (void)v0, (void)v7;
    // Taking the larger of it and 0 after sorting is the same as before: max(v, 0) keeps the order.
    return std::max(v4, 0);
}

// The smallest, the largest and the fourth-largest of eight values, by minima and maxima alone,
// which have no branch and vectorise: each half is sorted, and the fourth-largest of both (their
// fifth-smallest) is the smallest of max(a[i], b[3 - i]) over the sorted halves a and b.
template <typename Value>
struct RanksOfEight {
    explicit RanksOfEight(const Value values[8])
    {
        auto order = [](Value& low, Value& high) {
            const Value smaller = std::min(low, high);
            high = std::max(low, high);
            low = smaller;
        };
        auto sortFour = [&](Value& v0, Value& v1, Value& v2, Value& v3) {
            order(v0, v1), order(v2, v3);
            order(v0, v2), order(v1, v3);
            order(v1, v2);
        };
        Value a0 = values[0], a1 = values[1], a2 = values[2], a3 = values[3];
        Value b0 = values[4], b1 = values[5], b2 = values[6], b3 = values[7];
        sortFour(a0, a1, a2, a3);
        sortFour(b0, b1, b2, b3);
        smallest = std::min(a0, b0);
        largest = std::max(a3, b3);
        fourthLargest =
            std::min(std::min(std::max(a0, b3), std::max(a1, b2)), std::min(std::max(a2, b1), std::max(a3, b0)));
    }
    Value smallest;
    Value largest;
    Value fourthLargest;
};

// Border Detection: the centre against the ring at `radius`. Rejected (0) at the first ring pixel
// that is the brightest so far (above a running maximum that starts at 0) and brighter than the
// centre less 3 x threshold; otherwise the centre's mean sample less the ring's.
template <typename Intensity>
int borderDetectionScore(const Intensity& intensity, int radius, int threshold, int x, int y)
{
    const int centre = intensity(x, y);
    const int rejectAbove = centre - 3 * threshold;
    int sum = 0;
    int count = 0;
    // Starts at 0, so a ring of black pixels never rejects the centre, whatever the threshold.
    int brightest = 0;
    const bool accepted = walkRing(x, y, radius, [&](int i, int j) {
        const int value = intensity(i, j);
        sum += value;
        ++count;
        if (value > brightest) {
            brightest = value;
            if (value > rejectAbove)
                return false;
        }
        return true;
    });
    if (!accepted)
        return 0;
    const int ringMean = sum / (3 * count);
    return centre / 3 - ringMean;
}

// Neighbor Detection: the centre against the fourth-brightest of its eight neighbours, the
// reference. The three brightest neighbours are ignored, so small clusters of hot pixels are found.
inline int neighborDetectionScoreOf(int centre, int reference, int threshold)
{
    if (centre > reference + 3 * threshold)
        return (centre - reference) / 3;
    return 0;
}

template <typename Intensity>
int neighborDetectionScore(const Intensity& intensity, int threshold, int x, int y)
{
    int neighbors[8];
    readNeighborIntensities(intensity, x, y, neighbors);
    return neighborDetectionScoreOf(intensity(x, y), fourthLargestValue(neighbors), threshold);
}
