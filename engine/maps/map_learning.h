#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/image_info.h"
#include "common/parallel.h"
#include "common/run_state.h"
#include "maps/pixel_map.h"
#include "maps/steady_rise.h"
#include "repair/isolated_detection.h"

class ImageRows;
class RowArrival;
struct EngineOptions;

// The least rise, in levels, at which a photograph's pixel stands out, for the hot pixel threshold
// (-t): two fifths of it, at least 1. Lower than a repair's threshold, as a pixel must stand out in
// several photographs: a defect that JPEG coding left faint in every photograph is still learned,
// while what the low threshold lets through by chance is scene-specific and gets one vote.
int learningRise(int hotThreshold);

// A pixel that comes within `minimumRise` of white in every channel hides a defect: it could not
// rise far enough to stand out.
bool hidesDefects(const std::uint8_t* pixel, int minimumRise);

// One pixel of a photograph that stands out, with its rise as Isolated Pixel Detection scores it.
struct Standout {
    int x = 0;
    int y = 0;
    int excess = 0;
    int lift = 0;  // its lift (kLiftPerSpread) less those beside it, taken back out of the position's sum
};

// Each of `count` lifts (see kLiftPerSpread) less the mean of the others up to kLiftCentringReach
// from it in the row, into centred[0 .. count - 1]. Taking the largest of three channels lifts an
// ordinary pixel a little, and more in coloured texture; the pixels beside it show how much.
// `scratch` is working space, kept between rows.
inline constexpr int kLiftCentringReach = 16;
void centreLifts(const std::int8_t* lifts, int count, std::vector<std::int16_t>& scratch, std::int16_t* centred);

// A standout is another's echo, the ringing of the other's JPEG coding, and does not count, when it
// lies nearer than kEchoReach to the other and has at most 1 / kEchoRatio of its excess, or lies in
// the same coding unit and has at most 1 / kCodingUnitEchoRatio of it. In 4:2:0 the colour of a hot
// pixel rings across its whole 16 x 16 unit, and in calm scenes the rings stand out at the same
// places in every photograph, as the defect does; a weaker defect seldom shares the unit.
inline constexpr int kEchoReach = 8;
inline constexpr int kEchoRatio = 2;
inline constexpr int kCodingUnitEchoRatio = 4;
static_assert(kCodingUnitEchoRatio >= kEchoRatio, "dropEchoes tests the nearer reach's ratio first");

// Drops the echoes from the standouts of a `width` x `height` photograph coded in units of `unit`,
// keeping the order of the others.
void dropEchoes(std::vector<Standout>& standouts, int width, int height, CodingUnit unit = {});

// The learning rule: a position is kept when it stood out in at least two photographs and either
// in at least a third of the photographs that did not hide it, or it still stood above its
// neighbours in the other photographs that show it, further than chance: its lifts there
// (kLiftPerSpread), each less the mean lift of the pixels beside it in its row, sum to at least
// kLiftPerOtherPhotograph times the square root of their number. A defect that JPEG coding left
// faint stands out only where the scene around it is calm, yet lifts its pixel in the rest as
// well; two scenes that put a spot of their own at one place by chance lift it in no other.
// On the benchmark series (bench/quality/learn_series, seeds 1 to 5 of both kinds of scene) a
// factor of 1.2 left no more blocks without a defect than 1.4, which it had taken before echoes
// in a standout's coding unit were dropped, and kept 0.2 to 1.1 points more of the defects; 1.0
// kept up to 0.5 more with up to twice the empty blocks.
// A position that stood out in one photograph only is kept when its lifts in the others sum to
// kLiftPerOtherPhotographBesideOneStandout times the square root of their number, and at least
// kLeastOthersToWeigh others show it: a faint colour defect that 4:2:0 coding smeared into its
// neighbours seldom stands out, yet lifts its pixel in nearly every scene. On the same series, a
// factor of 2.3 kept 0.2 to 1.1 points more of the defects, with at most 1.2 % of the blocks
// empty; 2.0 left up to 2.3 % empty, and 1.6 up to 7.6 %.
// Two standouts among five or six photographs that show a position are a third of them, but
// chance puts two spots of different scenes at one place that often: from the first five or six
// scenes of the benchmark series, 8 to 15 % of the learned blocks held no defect. Such a position
// needs kLiftPerOtherPhotographBesideTwoStandouts as well, which left at most 2.5 % of the blocks
// empty, at 1.5 to 7.6 points less of the defects held, and from eight scenes moved the held share
// by 0.2 points at most.
inline constexpr int kLeastStandouts = 2;
inline constexpr double kLiftPerOtherPhotograph = 1.2 * kLiftPerSpread;
inline constexpr double kLiftPerOtherPhotographBesideOneStandout = 2.3 * kLiftPerOtherPhotograph;
inline constexpr double kLiftPerOtherPhotographBesideTwoStandouts = 0.8 * kLiftPerOtherPhotograph;
inline constexpr int kLeastOthersToWeigh = 3;
bool isLearnedPosition(int standsOut, int showing, int liftElsewhere);

// A position is also kept, whether or not it ever stood out, when its steady rises (steady_rise.h)
// sum to kSteadyRiseSum over up to kSteadyRisePhotographs photographs (over more, to as much times
// the square root of their number over eight, as the sum of chance grows so), and no position up
// to kEchoReach from it but its eight neighbours has a larger sum: the JPEG ringing around a hot
// pixel rises steadily too, but less than the pixel itself. A single-pixel blue or red defect that
// 4:2:0 coding has thinned rarely stands out, yet lifts its pixel's brightness by about a ninth of
// its rise in every photograph. On the benchmark series (bench/quality/learn_series, seeds 1 to 5
// of both kinds of scene) the rule held 1.9 to 4.1 points more of the defects, with at most 1.1 %
// of the blocks empty; from the first 3 to 7 of the scenes it left as many empty as before, or
// 0.4 points more. A sum of 10 held up to 2 points more again, but left up to 3.1 % empty; rises
// clamped at 5 rather than 4 held up to 1.7 points more, but two photographs with a sharp spot of
// their own at one place then come close to deciding it alone.
inline constexpr int kSteadyRiseSum = 11 * kSteadyRiseUnit;
inline constexpr int kSteadyRisePhotographs = 8;
int steadyRiseSumNeeded(int photographs);

// Per position of a series of photographs of one size: in how many it stood out, in how many it
// was hidden, the sum of its lifts in the photographs where it did not stand out and the sum of its
// steady rises in all of them. Four 16-bit values per pixel; the counts hold at most
// kMaximumPhotographs, and the sums stop at the ends of their range, far beyond what the rules ask.
class PositionVotes {
public:
    static constexpr int kMaximumPhotographs = 65535;

    // Throws std::bad_alloc when the counts cannot be had.
    PositionVotes(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int photographs() const { return photographs_; }

    // Counts, for every position, whether one RGB photograph of this size, coded in units of
    // `unit`, has a standout there that is not an echo, or hides it (on several threads). A standout is what Isolated
    // Pixel Detection finds with the threshold `minimumRise` and detection radius 2: a pixel or 2 x 2 block rising
    // alone in a colour channel or in brightness, sharp as no lens blur is. Positions within 4 pixels of an edge (its
    // reach) are never judged.
    void addPhotograph(const ImageRows& photo, int minimumRise, CodingUnit unit = {});

    // addPhotograph begun while the photograph is still being read: helper threads count each band
    // of rows once every row it reads has arrived (the calling thread reads them and reports to
    // `arrival`, which must outlive the result); finish() waits for the count and adds it. Destroyed
    // without finish(), it stops waiting (the reading failed) and adds nothing of the photograph.
    class Photograph {
    public:
        Photograph(PositionVotes& votes, const ImageRows& photo, int minimumRise, CodingUnit unit, RowArrival* arrival);
        ~Photograph();
        Photograph(const Photograph&) = delete;
        Photograph& operator=(const Photograph&) = delete;
        void finish();

    private:
        void countBand(int band);

        PositionVotes& votes_;
        const ImageRows& photo_;
        int minimumRise_;
        CodingUnit unit_;
        RowArrival* arrival_;
        RunState state_;
        std::vector<RowBand> bands_;
        std::vector<std::vector<Standout>> bandStandouts_;
        ParallelTasks tasks_;  // last: its helpers stop before the rest goes
    };
    std::unique_ptr<Photograph> startPhotograph(const ImageRows& photo, int minimumRise, CodingUnit unit,
                                                RowArrival& arrival);

    int standsOut(int x, int y) const { return standsOut_[indexOf(x, y)]; }
    const std::uint16_t* standsOutRow(int y) const { return &standsOut_[indexOf(0, y)]; }
    int showing(int x, int y) const { return photographs_ - hidden_[indexOf(x, y)]; }
    int liftElsewhere(int x, int y) const { return liftElsewhere_[indexOf(x, y)]; }
    int steadyRise(int x, int y) const { return steadyRise_[indexOf(x, y)]; }
    const std::int16_t* steadyRiseRow(int y) const { return &steadyRise_[indexOf(0, y)]; }
    // Kept by the learning rule, or stood out in kLeastStandouts photographs beside a position that
    // is (the pixels of a 2 x 2 defect count one another among their neighbours, which hides their
    // lift, and a chance coincidence seldom falls beside a defect), or rises steadily.
    bool isLearned(int x, int y) const
    {
        return keptByRule(x, y) || (standsOut(x, y) >= kLeastStandouts && besideAKeptPosition(x, y)) ||
               risesSteadily(x, y);
    }
    // Kept by the steady rises' rule.
    bool risesSteadily(int x, int y) const;

private:
    bool keptByRule(int x, int y) const
    {
        return isLearnedPosition(standsOut(x, y), showing(x, y), liftElsewhere(x, y));
    }
    bool besideAKeptPosition(int x, int y) const;
    std::size_t indexOf(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    int width_;
    int height_;
    int photographs_ = 0;
    std::vector<std::uint16_t> standsOut_;
    std::vector<std::uint16_t> hidden_;
    std::vector<std::int16_t> liftElsewhere_;
    std::vector<std::int16_t> steadyRise_;
};

// Groups the learned positions into blocks as the dark-frame scan groups hot pixels, and grows each
// block by kLearnedBlockMargin on every side where the grown block still fits a repair with the
// default radii (blockFitsRepair; near the edge a block keeps its size). A block's fix radius
// reaches from each learned pixel past the block; its sixth column is the most photographs in
// which one of its pixels stood out. Returns the number of learned positions.
// The margin takes in the pixels around a defect that JPEG coding tinted (in 4:2:0 its colour
// fills a 2 x 2 cell): left in place, they carry the defect back into the repaired pixel when the
// repair is saved as JPEG again. On the benchmark series (bench/quality/learn_series) it lifted the
// defects fixed in a JPEG output by 3.5 to 5.9 points and left a BMP output, which keeps the
// repair as it is, within 0.2 points.
inline constexpr int kLearnedBlockMargin = 1;
long long groupLearnedPositions(const PositionVotes& votes, PixelMapTable& table);

// `bare` grown by `by` pixels on every side, its fix radius reaching `by` further, when the grown
// block fits a repair of a `width` x `height` image with the default radii; else `bare` itself.
PixelMapEntry grownBlock(const PixelMapEntry& bare, int by, int width, int height);

// Learns a pixel map from `options.learningPhotos` and writes it to `options.learnedMapFile`.
// Ends the run (EngineExit), writing nothing, when there are fewer than two photographs, when one cannot
// be read or differs in size from the first, or when the map cannot be written.
void learnPixelMap(const EngineOptions& options);
