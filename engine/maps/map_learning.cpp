#include "maps/map_learning.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "common/engine_options.h"
#include "common/image_rows.h"
#include "common/messages.h"
#include "common/parallel.h"
#include "common/row_arrival.h"
#include "common/vector_loop.h"
#include "imagefiles/image_memory.h"
#include "imagefiles/jpeg_input.h"
#include "imagefiles/output_file.h"
#include "maps/map_creation.h"
#include "maps/pixel_map.h"
#include "repair/candidate_flags.h"
#include "repair/isolated_detection.h"

namespace {

// Each photograph is judged as Isolated Pixel Detection judges a picture with the default detection
// radius: the surroundings are the rings 2 and 3 pixels out.
constexpr int kLearningDetectionRadius = 2;
// The band's margin is the detection's reach; the steady rises read as far.
static_assert(isolatedDetectionReach(kLearningDetectionRadius) >= kSteadyRiseReach);

// Control characters in a file name would garble the report's lines (the map header has its own
// rule, mapHeaderName, which also keeps a name from forming a block line).
std::string printableName(std::string name)
{
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return name;
}

std::string learnedMapHeader(const EngineOptions& options, int minimumRise)
{
    std::string header = "# Pixel Map File\n#\n" + std::string(kLearnedMapMarker) +
                         std::to_string(options.learningPhotos.size()) + " photographs:\n";
    for (const std::string& photo : options.learningPhotos)
        header += "#   " + mapHeaderName(photo, 4) + "\n";
    header += "# Detection threshold: " + std::to_string(options.hotThreshold) +
              " (least rise in a photograph: " + std::to_string(minimumRise) + ")\n";
    header += "# A pixel is kept when it stands out in at least 2 photographs and either in at least a\n"
              "# third of the photographs in which it is not too bright to show, or it still stands above\n"
              "# its neighbours in the others further than chance would have it. A pixel that stands out\n"
              "# in 1 photograph only is kept when it stands above them far beyond chance in at least 3\n"
              "# others; one that stands out in just 2 of 5 or 6 must also stand above them in the\n"
              "# others, nearly as far.\n"
              "# A pixel that stands out in at least 2 photographs beside a kept one is kept too.\n";
    header += "#\n";
    header += kPixelMapColumns;
    header += "#   6: Number of photographs in which the block stood out\n#\n\n";
    return header;
}

void printLearningReport(const EngineOptions& options, int minimumRise)
{
    printMessage(kReportMessages, "\nLearning a pixel map from %d photographs\nMap file: %s",
                 static_cast<int>(options.learningPhotos.size()), printableName(options.learnedMapFile).c_str());
    printMessage(kReportMessages, "Hot Pixel Detection Threshold: %d (least rise in a photograph: %d)",
                 options.hotThreshold, minimumRise);
    printMessage(kReportMessages, "Kept: pixels standing out in at least 2 photographs and in a third of those "
                                  "not too bright to show them (2 of 5 or 6 when raised in the others too), or "
                                  "raised in the others beyond chance; pixels "
                                  "standing out in 1 and raised in at least 3 others far beyond chance; and "
                                  "pixels standing out in at least 2 beside those\n");
}

[[noreturn]] void refuseSizeOf(const std::string& photo, const ImageRows& rows, const std::string& first,
                               const PositionVotes& votes)
{
    std::string message = "The photograph " + printableName(photo) + " is " + std::to_string(rows.width()) + " x " +
                          std::to_string(rows.height()) + ", but " + printableName(first) + " is " +
                          std::to_string(votes.width()) + " x " + std::to_string(votes.height()) +
                          ": a map can only be learned from photographs of one size.\n";
    fatalError(message.c_str());
}

// The votes of every photograph of `options.learningPhotos`, read one at a time. Ends the process
// when one cannot be read or differs in size from the first, or when the counts do not fit in the
// available memory.
PositionVotes voteOverPhotographs(const EngineOptions& options, int minimumRise)
{
    const std::vector<std::string>& photos = options.learningPhotos;
    std::optional<PositionVotes> votes;
    ImageRows photo;  // each photograph in turn, in the same memory
    for (std::size_t index = 0; index < photos.size(); ++index) {
        printMessage(kStepMessages, "Learning from photograph %d of %d: %s", static_cast<int>(index + 1),
                     static_cast<int>(photos.size()), printableName(photos[index]).c_str());
        // Each photograph is judged while it is read: its bands start as their rows arrive.
        RowArrival arrival;
        std::unique_ptr<PositionVotes::Photograph> voting;  // ends before `photo` goes
        SecondImageReading reading;
        reading.sized = [&](const ImageRows& rows, const ImageInfo& info) {
            if (!votes) {
                const std::uint64_t countBytes = 4 * sizeof(std::uint16_t) * static_cast<std::uint64_t>(rows.width()) *
                                                 static_cast<std::uint64_t>(rows.height());
                const std::string shortage = memoryShortage(countBytes, static_cast<unsigned>(rows.width()),
                                                            static_cast<unsigned>(rows.height()));
                if (!shortage.empty())
                    fatalError(shortage.c_str());
                votes.emplace(rows.width(), rows.height());
            } else if (rows.width() != votes->width() || rows.height() != votes->height()) {
                refuseSizeOf(photos[index], rows, photos.front(), *votes);
            }
            voting = votes->startPhotograph(rows, minimumRise, info.codingUnit, arrival);
        };
        reading.rowsRead = [&](int rows) { arrival.arrived(rows); };
        readSecondImage(photos[index], options.fancyUpsampling, photo, reading);
        arrival.stop();
        voting->finish();
    }
    return std::move(*votes);
}

}  // namespace

int learningRise(int hotThreshold)
{
    return std::max(1, hotThreshold * 2 / 5);
}

bool hidesDefects(const std::uint8_t* pixel, int minimumRise)
{
    const int darkest = std::min({pixel[0], pixel[1], pixel[2]});
    return darkest >= 255 - minimumRise;
}

void dropEchoes(std::vector<Standout>& standouts, int width, int height, CodingUnit unit)
{
    unit.width = std::max(unit.width, 1);
    unit.height = std::max(unit.height, 1);
    // The excess first: most pairs fail it, and it takes no division.
    auto isEchoOf = [&](const Standout& s, const Standout& other) {
        if (other.excess < kEchoRatio * s.excess)
            return false;
        if (std::abs(other.x - s.x) < kEchoReach && std::abs(other.y - s.y) < kEchoReach)
            return true;
        return other.excess >= kCodingUnitEchoRatio * s.excess && other.x / unit.width == s.x / unit.width &&
               other.y / unit.height == s.y / unit.height;
    };
    // The standouts, sorted by cells as large as either reach (counting sort), so that those whose
    // echo one may be lie in its own and the eight cells around.
    const int cellSize = std::max({kEchoReach, unit.width, unit.height});
    const int columns = width / cellSize + 1;
    const int rows = height / cellSize + 1;
    auto cellOf = [&](const Standout& s) {
        return static_cast<std::size_t>(s.y / cellSize) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(s.x / cellSize);
    };
    std::vector<std::size_t> cellStart(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) + 1, 0);
    for (const Standout& s : standouts)
        ++cellStart[cellOf(s) + 1];
    for (std::size_t cell = 1; cell < cellStart.size(); ++cell)
        cellStart[cell] += cellStart[cell - 1];
    std::vector<Standout> byCell(standouts.size());
    std::vector<std::size_t> next(cellStart.begin(), cellStart.end() - 1);
    for (const Standout& s : standouts)
        byCell[next[cellOf(s)]++] = s;

    auto isEcho = [&](const Standout& s) {
        const int cellX = s.x / cellSize;
        const int cellY = s.y / cellSize;
        for (int y = std::max(0, cellY - 1); y <= std::min(rows - 1, cellY + 1); ++y)
            for (int x = std::max(0, cellX - 1); x <= std::min(columns - 1, cellX + 1); ++x) {
                const std::size_t cell =
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x);
                for (std::size_t at = cellStart[cell]; at < cellStart[cell + 1]; ++at) {
                    if (isEchoOf(s, byCell[at]))
                        return true;
                }
            }
        return false;
    };
    std::vector<bool> echoes(standouts.size());
    for (std::size_t i = 0; i < standouts.size(); ++i)
        echoes[i] = isEcho(standouts[i]);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < standouts.size(); ++i)
        if (!echoes[i])
            standouts[kept++] = standouts[i];
    standouts.resize(kept);
}

bool isLearnedPosition(int standsOut, int showing, int liftElsewhere)
{
    const double others = showing - standsOut;
    // The lifts of unrelated photographs add up like noise, as the square root of their number.
    auto liftBeyondChance = [&](double perOtherPhotograph) {
        return liftElsewhere > 0 &&
               static_cast<double>(liftElsewhere) * liftElsewhere >= perOtherPhotograph * perOtherPhotograph * others;
    };
    if (standsOut < 1)
        return false;
    if (standsOut < kLeastStandouts)
        return others >= kLeastOthersToWeigh && liftBeyondChance(kLiftPerOtherPhotographBesideOneStandout);
    if (3 * standsOut < showing)
        return liftBeyondChance(kLiftPerOtherPhotograph);
    // Two standouts among five or six photographs are as often two scenes' own spots.
    const bool twoAmongFiveOrSix = standsOut == kLeastStandouts && others >= kLeastOthersToWeigh;
    return !twoAmongFiveOrSix || liftBeyondChance(kLiftPerOtherPhotographBesideTwoStandouts);
}

bool PositionVotes::besideAKeptPosition(int x, int y) const
{
    for (int j = std::max(0, y - 1); j <= std::min(height_ - 1, y + 1); ++j)
        for (int i = std::max(0, x - 1); i <= std::min(width_ - 1, x + 1); ++i)
            if ((i != x || j != y) && keptByRule(i, j))
                return true;
    return false;
}

PositionVotes::PositionVotes(int width, int height)
    : width_(width), height_(height), standsOut_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0),
      hidden_(standsOut_.size(), 0), liftElsewhere_(standsOut_.size(), 0), steadyRise_(standsOut_.size(), 0)
{
}

int steadyRiseSumNeeded(int photographs)
{
    if (photographs <= kSteadyRisePhotographs)
        return kSteadyRiseSum;
    return static_cast<int>(
        std::ceil(kSteadyRiseSum * std::sqrt(static_cast<double>(photographs) / kSteadyRisePhotographs)));
}

bool PositionVotes::risesSteadily(int x, int y) const
{
    // Most positions fall short of the least sum that is ever needed, before the square root.
    const int sum = steadyRise(x, y);
    if (sum < kSteadyRiseSum || sum < steadyRiseSumNeeded(photographs_))
        return false;
    for (int j = std::max(0, y - kEchoReach); j <= std::min(height_ - 1, y + kEchoReach); ++j)
        for (int i = std::max(0, x - kEchoReach); i <= std::min(width_ - 1, x + kEchoReach); ++i)
            if ((std::abs(i - x) > 1 || std::abs(j - y) > 1) && steadyRise(i, j) > sum)
                return false;
    return true;
}

namespace {

// hidesDefects for `count` RGB pixels, adding 1 to hidden[i] for each pixel i that hides them.
FLECKFIX_VECTOR_LOOP
void countHidden(const std::uint8_t* __restrict pixels, int count, int minimumRise, std::uint16_t* __restrict hidden)
{
    for (int i = 0; i < count; ++i)
        hidden[i] = static_cast<std::uint16_t>(hidden[i] + (hidesDefects(pixels + 3 * i, minimumRise) ? 1 : 0));
}

// out[i] = in[i] + in[i + shift] for i < count: one doubling of a running window's length.
FLECKFIX_VECTOR_LOOP
void addShifted(const std::int16_t* __restrict in, int shift, int count, std::int16_t* __restrict out)
{
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<std::int16_t>(in[i] + in[i + shift]);
}

// centred[i] = lifts[i] less the mean of the others of lifts i - reach .. i + reach, for pixels
// whose window lies whole in the row, from windowStarts[i - reach], the sum of the 2 x reach lifts
// from there: a constant divisor, which vectorises.
FLECKFIX_VECTOR_LOOP
void centreWholeWindows(const std::int8_t* __restrict lifts, const std::int16_t* __restrict windowStarts, int first,
                        int end, std::int16_t* __restrict centred)
{
    constexpr std::int16_t kOthers = 2 * kLiftCentringReach;
    for (int i = first; i < end; ++i) {
        // In 16 bits throughout, sixteen pixels to a vector.
        const auto beside =
            static_cast<std::int16_t>(windowStarts[i - kLiftCentringReach] + lifts[i + kLiftCentringReach] - lifts[i]);
        centred[i] = static_cast<std::int16_t>(lifts[i] - static_cast<std::int16_t>(beside / kOthers));
    }
}

// A position's sum plus `value`, stopping at the ends of its range.
inline std::int16_t sumWith(std::int16_t sum, int value)
{
    return static_cast<std::int16_t>(std::clamp(sum + value, -32768, 32767));
}

// Adds `count` values (lifts, or steady rises) to their positions' sums.
FLECKFIX_VECTOR_LOOP
void addToSums(const std::int16_t* __restrict values, int count, std::int16_t* __restrict sums)
{
    for (int i = 0; i < count; ++i)
        sums[i] = sumWith(sums[i], values[i]);
}

}  // namespace

// The sums of 2 x kLiftCentringReach lifts from each position are found by doubling, in 16 bits:
// lifts lie within -32 .. 64, so a window of 33 stays within 2,112. `scratch` holds two rows.
void centreLifts(const std::int8_t* lifts, int count, std::vector<std::int16_t>& scratch, std::int16_t* centred)
{
    static_assert(2 * kLiftCentringReach == 32, "the doublings below make windows of 32");
    auto centreOne = [&](int i) {
        const int from = std::max(i - kLiftCentringReach, 0);
        const int to = std::min(i + kLiftCentringReach, count - 1);
        const int others = to - from;
        int besideSum = -lifts[i];
        for (int j = from; j <= to; ++j)
            besideSum += lifts[j];
        centred[i] = static_cast<std::int16_t>(others > 0 ? lifts[i] - besideSum / others : lifts[i]);
    };
    const int wholeFrom = std::min(kLiftCentringReach, count);
    const int wholeEnd = std::max(count - kLiftCentringReach, wholeFrom);
    if (wholeEnd > wholeFrom) {
        scratch.resize(2 * static_cast<std::size_t>(count));
        std::int16_t* sums = scratch.data();
        std::int16_t* other = sums + count;
        std::copy(lifts, lifts + count, sums);  // windows of 1
        int length = 1;
        for (; length < 2 * kLiftCentringReach; length *= 2) {
            addShifted(sums, length, count - 2 * length + 1, other);  // windows of 2 x length
            std::swap(sums, other);
        }
        centreWholeWindows(lifts, sums, wholeFrom, wholeEnd, centred);
    }
    for (int i = 0; i < wholeFrom; ++i)
        centreOne(i);
    for (int i = wholeEnd; i < count; ++i)
        centreOne(i);
}

PositionVotes::Photograph::Photograph(PositionVotes& votes, const ImageRows& photo, int minimumRise, CodingUnit unit,
                                      RowArrival* arrival)
    : votes_(votes), photo_(photo), minimumRise_(minimumRise), unit_(unit), arrival_(arrival),
      bands_(splitRowsForThreads(votes.height_)), bandStandouts_(bands_.size()),
      tasks_(static_cast<int>(bands_.size()), [this](int band) { countBand(band); })
{
    ++votes_.photographs_;
    state_.intensityKind = IntensityKind::RgbSum;
    state_.detectionRadius = kLearningDetectionRadius;
    // The calling thread reads the rows meanwhile, when they are still to come.
    tasks_.startHelpers(sweepThreadCount() - (arrival_ != nullptr ? 1 : 0));
}

PositionVotes::Photograph::~Photograph()
{
    // Helpers still waiting for rows stop waiting; tasks_ then waits for them.
    if (arrival_ != nullptr)
        arrival_->stop();
}

void PositionVotes::Photograph::countBand(int band)
{
    const int width = votes_.width_;
    const int height = votes_.height_;
    const int margin = isolatedDetectionReach(state_.detectionRadius);
    if (width <= 2 * margin || height <= 2 * margin)
        return;
    const RowBand rows = bands_[static_cast<std::size_t>(band)];
    // The screen and the detection read up to `margin` rows below the band's last row.
    if (arrival_ != nullptr && !arrival_->waitFor(std::min(rows.endRow + margin + 1, height)))
        return;  // the reading failed: the run ends without this photograph
    std::vector<std::uint8_t> candidates(static_cast<std::size_t>(width) + 8, 0);  // read eight at a time
    std::vector<std::int8_t> lifts(static_cast<std::size_t>(width), 0);
    std::vector<std::int16_t> centredLifts(static_cast<std::size_t>(width), 0);
    std::vector<std::int16_t> liftSums;
    std::vector<std::int16_t> steadyRises(static_cast<std::size_t>(width), 0);
    SteadyRiseRows steadyRiseRows(photo_);
    ColourRowPlanes planes;
    std::vector<Standout>& standouts = bandStandouts_[static_cast<std::size_t>(band)];
    for (int y = std::max(rows.firstRow, margin); y < std::min(rows.endRow, height - margin); ++y) {
        markIsolatedCandidates(photo_, false, y, minimumRise_, minimumRise_, margin, width - margin - 1,
                               candidates.data(), planes, margin, SpotJudging::AcrossPhotographs, lifts.data());
        // Every pixel that hides defects counts as hidden, unless it stands out after all: the
        // count runs over the whole row in one loop, and the rare standouts take theirs back.
        countHidden(photo_.pixel(margin, y), width - 2 * margin, minimumRise_,
                    &votes_.hidden_[votes_.indexOf(margin, y)]);
        // Every pixel's lift goes into its sum, and the rare standouts take theirs back in finish().
        centreLifts(&lifts[static_cast<std::size_t>(margin)], width - 2 * margin, liftSums,
                    &centredLifts[static_cast<std::size_t>(margin)]);
        addToSums(&centredLifts[static_cast<std::size_t>(margin)], width - 2 * margin,
                  &votes_.liftElsewhere_[votes_.indexOf(margin, y)]);
        steadyRiseRows.rowRises(y, margin, width - margin, steadyRises.data());
        addToSums(&steadyRises[static_cast<std::size_t>(margin)], width - 2 * margin,
                  &votes_.steadyRise_[votes_.indexOf(margin, y)]);
        forEachMarked(candidates.data(), width, [&](int x, std::uint8_t) {
            const int rise = findIsolatedSpot(state_, photo_, minimumRise_, x, y, &planes,
                                              SpotJudging::AcrossPhotographs, /*marked=*/true)
                                 .score;
            if (rise > 0) {
                standouts.push_back({x, y, rise, centredLifts[static_cast<std::size_t>(x)]});
                if (hidesDefects(photo_.pixel(x, y), minimumRise_))
                    --votes_.hidden_[votes_.indexOf(x, y)];
            }
        });
    }
}

void PositionVotes::Photograph::finish()
{
    tasks_.finish();
    std::vector<Standout> standouts;
    for (const std::vector<Standout>& found : bandStandouts_)
        standouts.insert(standouts.end(), found.begin(), found.end());
    dropEchoes(standouts, votes_.width_, votes_.height_, unit_);
    for (const Standout& standout : standouts) {
        const std::size_t index = votes_.indexOf(standout.x, standout.y);
        ++votes_.standsOut_[index];
        votes_.liftElsewhere_[index] = sumWith(votes_.liftElsewhere_[index], -standout.lift);
    }
}

void PositionVotes::addPhotograph(const ImageRows& photo, int minimumRise, CodingUnit unit)
{
    Photograph(*this, photo, minimumRise, unit, nullptr).finish();
}

std::unique_ptr<PositionVotes::Photograph> PositionVotes::startPhotograph(const ImageRows& photo, int minimumRise,
                                                                          CodingUnit unit, RowArrival& arrival)
{
    return std::make_unique<Photograph>(*this, photo, minimumRise, unit, &arrival);
}

long long groupLearnedPositions(const PositionVotes& votes, PixelMapTable& table)
{
    // Learned positions are few: they are gathered row by row, where the counts lie in memory, and
    // handed to addScannedBlock column by column, as vertical runs, the order its merging needs.
    std::vector<std::pair<int, int>> positions;  // (x, y)
    const int width = votes.width();
    const int steadyRiseNeeded = steadyRiseSumNeeded(votes.photographs());
    auto gather = [&](int x, int y) {
        if (votes.isLearned(x, y))
            positions.emplace_back(x, y);
    };
    for (int y = 0; y < votes.height(); ++y) {
        // Every learned position stood out at least once or rose steadily, and those are few: a
        // row's counts are looked at sixteen at a time.
        const std::uint16_t* standsOut = votes.standsOutRow(y);
        const std::int16_t* steadyRise = votes.steadyRiseRow(y);
        constexpr int kAtATime = 16;
        int x = 0;
        for (; x + kAtATime <= width; x += kAtATime) {
            bool any = false;
            for (int i = 0; i < kAtATime; ++i)
                any |= standsOut[x + i] > 0 || steadyRise[x + i] >= steadyRiseNeeded;
            if (any)
                for (int i = 0; i < kAtATime; ++i)
                    gather(x + i, y);
        }
        for (; x < width; ++x)
            gather(x, y);
    }
    std::stable_sort(positions.begin(), positions.end(),
                     [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });

    for (std::size_t start = 0; start < positions.size();) {
        const auto [x, y1] = positions[start];
        std::size_t end = start + 1;
        int mostVotes = votes.standsOut(x, y1);
        while (end < positions.size() && positions[end].first == x &&
               positions[end].second == positions[end - 1].second + 1) {
            mostVotes = std::max(mostVotes, votes.standsOut(x, positions[end].second));
            ++end;
        }
        addScannedBlock(table, PixelMapEntry{x, y1, x, positions[end - 1].second, 1, mostVotes});
        start = end;
    }

    for (PixelMapEntry& block : table.entries) {
        block.fixRadius = std::max(block.x2 - block.x1, block.y2 - block.y1) + 1;
        block = grownBlock(block, kLearnedBlockMargin, votes.width(), votes.height());
    }
    return static_cast<long long>(positions.size());
}

PixelMapEntry grownBlock(const PixelMapEntry& bare, int by, int width, int height)
{
    const PixelMapEntry grown{bare.x1 - by, bare.y1 - by,        bare.x2 + by,
                              bare.y2 + by, bare.fixRadius + by, bare.peakIntensity};
    return blockFitsRepair(EngineOptions{}, grown, width, height) ? grown : bare;
}

void learnPixelMap(const EngineOptions& options)
{
    const std::vector<std::string>& photos = options.learningPhotos;
    if (photos.size() < 2)
        fatalError("A pixel map is learned from two or more photographs; name them after the map file.\n");
    if (photos.size() > static_cast<std::size_t>(PositionVotes::kMaximumPhotographs))
        fatalError("Too many photographs: a pixel map is learned from at most 65535.\n");
    const int minimumRise = learningRise(options.hotThreshold);
    for (const std::string& photo : photos) {
        std::error_code error;
        if (std::filesystem::equivalent(photo, options.learnedMapFile, error))
            fatalError(("The map file " + printableName(options.learnedMapFile) +
                        " is one of the photographs; the map would replace it.\n")
                           .c_str());
    }

    // Written beside the destination and put in its place only when complete.
    OutputFile mapFile;
    if (!mapFile.create(options.learnedMapFile))
        fatalError("Could not create pixel map file\n");
    printLearningReport(options, minimumRise);

    PixelMapTable table;
    long long learned = 0;
    try {
        const PositionVotes votes = voteOverPhotographs(options, minimumRise);
        learned = groupLearnedPositions(votes, table);
    } catch (const std::bad_alloc&) {
        fatalError("Memory allocation error");
    }
    printMessage(kStepMessages, "%lld hot pixels found in %d clusters in %d photographs", learned,
                 static_cast<int>(table.entries.size()), static_cast<int>(photos.size()));
    writePixelMapText(mapFile.stream(), learnedMapHeader(options, minimumRise), table);
    if (!mapFile.commit())
        fatalError("Could not create pixel map file\n");
    printMessage(kStepMessages, "Map file (%s) created.", printableName(options.learnedMapFile).c_str());
}
