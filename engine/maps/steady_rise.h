#pragma once

#include <cstdint>
#include <vector>

class ImageRows;

// A pixel's steady rise: how far its brightness (luma) stands above the fourth-largest of its eight
// neighbours, in units of the local noise, so that one photograph's texture counts as little as
// another's calm. A hot pixel that JPEG coding left faint, such as a blue one whose colour 4:2:0
// chroma subsampling has all but taken away, still lifts its pixel's brightness a little in every
// photograph, while texture lifts a given pixel as often as it lowers it. Summed over the
// photographs, the rises tell the one from the other where no single photograph can.
//
// The noise is 1.25 times the mean absolute difference between each pixel and the mean of its
// eight neighbours over the 7 x 7 pixels around (for Gaussian noise, close to its standard
// deviation), at least one level. A rise is counted in kSteadyRiseUnit-ths of the noise and clamped
// to kLeastSteadyRise .. kMostSteadyRise, so that no one photograph decides a sum: a spot of the
// scene itself rises far in the photograph that holds it, and in no other.
inline constexpr int kSteadyRiseUnit = 16;
inline constexpr int kLeastSteadyRise = -3 * kSteadyRiseUnit;
inline constexpr int kMostSteadyRise = 4 * kSteadyRiseUnit;

// How far from a pixel its steady rise reads: the 7 x 7 pixels of the noise, and one beyond them
// for each one's neighbours.
inline constexpr int kSteadyRiseReach = 4;

// The steady rises of a photograph's rows, in order from top to bottom: each row's are worked out
// from the rows around it, which are kept between calls, so that each row is read once.
class SteadyRiseRows {
public:
    explicit SteadyRiseRows(const ImageRows& photo);

    // The steady rises of pixels `first` .. `end` - 1 of row `y` into rises[first .. end - 1]. The
    // pixels, and row `y`, must lie kSteadyRiseReach or more from the photograph's edges; the rows
    // up to `y` + kSteadyRiseReach must have been read. Rows are best asked for in order: each one
    // after the last reuses the rows kept.
    void rowRises(int y, int first, int end, std::int16_t* rises);

private:
    static constexpr int kSlots = 16;  // rows kept, a power of two beyond the 9 rows read
    std::int16_t* lumaRow(int y) { return &luma_[slotOffset(y)]; }
    std::int16_t* differenceRow(int y) { return &differences_[slotOffset(y)]; }
    std::size_t slotOffset(int y) const
    {
        return static_cast<std::size_t>(y & (kSlots - 1)) * static_cast<std::size_t>(width_);
    }
    void readLumaRow(int y);
    void readDifferenceRow(int y);

    const ImageRows& photo_;
    int width_;
    int lastRow_ = -1;  // the row whose column sums are held
    std::vector<std::int16_t> luma_;
    // In 16 bits, sixteen to a vector: a difference is at most 8 x 255, and 7 of them fit.
    std::vector<std::int16_t> differences_;  // |8 x luma less its eight neighbours|
    std::vector<std::int16_t> columnSums_;   // of the differences over 7 rows
};
