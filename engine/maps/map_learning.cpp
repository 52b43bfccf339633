#include "maps/map_learning.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "imagefiles/image_memory.h"
#include "imagefiles/image_rows.h"
#include "imagefiles/jpeg_input.h"
#include "imagefiles/output_file.h"
#include "maps/map_creation.h"
#include "repair/detection_rules.h"
#include "repair/neighborhood.h"
#include "repair/parallel.h"
#include "repair/vector_loop.h"
#include "run/engine_options.h"
#include "run/messages.h"

namespace {

// The ring at this distance is the pixel's surroundings; nearer pixels carry the JPEG smear.
constexpr int kRingRadius = 2;
constexpr int kRingSize = 8 * kRingRadius;
// A channel's excess must exceed two and a half interquartile spreads of the ring, so that
// texture, where single pixels often stand out, needs a far larger excess than a smooth area.
constexpr int kSpreadTimesTwo = 5;
// ... and this many times the excess of the fourth-brightest neighbour.
constexpr int kIsolationFactor = 2;

// standoutExcess for channel c alone.
int channelStandoutExcess(const ImageRows& photo, int x, int y, int c, int minimumExcess)
{
    std::array<int, kRingSize> ring;
    int count = 0;
    walkRing(x, y, kRingRadius, [&](int i, int j) {
        ring[static_cast<std::size_t>(count++)] = photo.pixel(i, j)[c];
        return true;
    });
    std::sort(ring.begin(), ring.end());
    const int median = (ring[kRingSize / 2 - 1] + ring[kRingSize / 2]) / 2;
    const int spread = ring[kRingSize * 3 / 4 - 1] - ring[kRingSize / 4];
    const int excess = photo.pixel(x, y)[c] - median;
    if (excess <= minimumExcess || 2 * excess <= kSpreadTimesTwo * spread)
        return 0;

    int neighbors[8];
    readNeighborIntensities([&](int i, int j) { return static_cast<int>(photo.pixel(i, j)[c]); }, x, y, neighbors);
    return kIsolationFactor * (fourthLargestValue(neighbors) - median) < excess ? excess : 0;
}

// flags[i] = 1 for the samples i in [first, end) of row `rows[2]` that are above at least half of
// their ring by more than `minimumExcess` (1..255), 0 for the others. A channel that stands out is
// always flagged, since its ring's median then lies below the sample less minimumExcess; most
// samples of a photograph are not, and are settled by this one pass, in 8-bit lanes. rows[k] is the
// row at distance k - 2.
FLECKFIX_VECTOR_LOOP
void flagRingOutliers(const std::uint8_t* const rows[5], std::size_t first, std::size_t end, int minimumExcess,
                      std::uint8_t* __restrict flags)
{
    constexpr std::size_t kStep = 3;  // samples per pixel
    const std::uint8_t* __restrict above2 = rows[0];
    const std::uint8_t* __restrict above1 = rows[1];
    const std::uint8_t* __restrict centre = rows[2];
    const std::uint8_t* __restrict below1 = rows[3];
    const std::uint8_t* __restrict below2 = rows[4];
    const auto excess = static_cast<std::uint8_t>(minimumExcess);
    for (std::size_t i = first; i < end; ++i) {
        const std::uint8_t value = centre[i];
        const auto lowered = static_cast<std::uint8_t>(value > excess ? value - excess : 0);
        std::uint8_t below = 0;
        below += above2[i - 2 * kStep] < lowered;
        below += above2[i - kStep] < lowered;
        below += above2[i] < lowered;
        below += above2[i + kStep] < lowered;
        below += above2[i + 2 * kStep] < lowered;
        below += below2[i - 2 * kStep] < lowered;
        below += below2[i - kStep] < lowered;
        below += below2[i] < lowered;
        below += below2[i + kStep] < lowered;
        below += below2[i + 2 * kStep] < lowered;
        below += above1[i - 2 * kStep] < lowered;
        below += above1[i + 2 * kStep] < lowered;
        below += centre[i - 2 * kStep] < lowered;
        below += centre[i + 2 * kStep] < lowered;
        below += below1[i - 2 * kStep] < lowered;
        below += below1[i + 2 * kStep] < lowered;
        flags[i] = below >= kRingSize / 2 ? 1 : 0;
    }
}

// Control characters in a file name would break the header into lines that a reader might take
// for blocks.
std::string printableName(std::string name)
{
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return name;
}

std::string learnedMapHeader(const EngineOptions& options, int minimumExcess)
{
    std::string header = "# Pixel Map File\n#\n# Learned from " + std::to_string(options.learningPhotos.size())
                         + " photographs:\n";
    for (const std::string& photo : options.learningPhotos)
        header += "#   " + printableName(photo) + "\n";
    header += "# Detection threshold: " + std::to_string(minimumExcess) + "\n";
    header += "# A pixel is kept when it stands out in at least 2 photographs and in at least a third\n"
              "# of the photographs in which it is not too bright to show.\n";
    header += "# Blocks are grown by " + std::to_string(kLearnedBlockGrowth) + " pixel(s) on every side.\n#\n";
    header += kPixelMapColumns;
    header += "#   6: Number of photographs in which the block stood out\n#\n\n";
    return header;
}

void printLearningReport(const EngineOptions& options, int minimumExcess)
{
    printMessage(kReportMessages, "\nLearning a pixel map from %d photographs\nMap file: %s",
                 static_cast<int>(options.learningPhotos.size()), printableName(options.learnedMapFile).c_str());
    printMessage(kReportMessages, "Hot Pixel Detection Threshold: %d", minimumExcess);
    printMessage(kReportMessages, "Kept: pixels standing out in at least 2 photographs and in a third of those "
                                  "not too bright to show them");
    printMessage(kReportMessages, "Block growth: %d pixel(s)\n", kLearnedBlockGrowth);
}

[[noreturn]] void refuseSizeOf(const std::string& photo, const ImageRows& rows, const std::string& first,
                               const PositionVotes& votes)
{
    std::string message = "The photograph " + printableName(photo) + " is " + std::to_string(rows.width()) + " x "
                          + std::to_string(rows.height()) + ", but " + printableName(first) + " is "
                          + std::to_string(votes.width()) + " x " + std::to_string(votes.height())
                          + ": a map can only be learned from photographs of one size.\n";
    fatalError(message.c_str());
}

}  // namespace

int standoutExcess(const ImageRows& photo, int x, int y, int minimumExcess)
{
    int largest = 0;
    for (int c = 0; c < 3; ++c)
        largest = std::max(largest, channelStandoutExcess(photo, x, y, c, minimumExcess));
    return largest;
}

bool hidesDefects(const std::uint8_t* pixel, int minimumExcess)
{
    const int darkest = std::min({pixel[0], pixel[1], pixel[2]});
    return darkest >= 255 - minimumExcess;
}

void dropEchoes(std::vector<Standout>& standouts)
{
    // Standouts are few, so a grid of cells of the echo reach finds the near ones.
    auto cellOf = [](const Standout& s) { return std::pair<int, int>(s.x / kEchoReach, s.y / kEchoReach); };
    std::vector<std::size_t> order(standouts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return cellOf(standouts[a]) < cellOf(standouts[b]); });
    auto firstInCell = [&](std::pair<int, int> cell) {
        return std::lower_bound(order.begin(), order.end(), cell,
                                [&](std::size_t index, std::pair<int, int> c) { return cellOf(standouts[index]) < c; });
    };
    std::vector<bool> isEcho(standouts.size(), false);
    for (std::size_t i = 0; i < standouts.size(); ++i) {
        const Standout& s = standouts[i];
        const auto [cellX, cellY] = cellOf(s);
        for (int dy = -1; dy <= 1 && !isEcho[i]; ++dy)
            for (int dx = -1; dx <= 1 && !isEcho[i]; ++dx) {
                const std::pair<int, int> cell(cellX + dx, cellY + dy);
                for (auto at = firstInCell(cell); at != order.end() && cellOf(standouts[*at]) == cell; ++at) {
                    const Standout& other = standouts[*at];
                    if (std::abs(other.x - s.x) < kEchoReach && std::abs(other.y - s.y) < kEchoReach
                        && other.excess >= kEchoRatio * s.excess) {
                        isEcho[i] = true;
                        break;
                    }
                }
            }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < standouts.size(); ++i)
        if (!isEcho[i])
            standouts[kept++] = standouts[i];
    standouts.resize(kept);
}

bool isLearnedPosition(int standsOut, int showing)
{
    return standsOut >= 2 && 3 * standsOut >= showing;
}

PositionVotes::PositionVotes(int width, int height)
    : width_(width), height_(height),
      standsOut_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0),
      hidden_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0)
{
}

void PositionVotes::addPhotograph(const ImageRows& photo, int minimumExcess)
{
    ++photographs_;
    const int margin = kRingRadius;
    if (width_ <= 2 * margin || height_ <= 2 * margin)
        return;
    const std::size_t firstSample = 3 * static_cast<std::size_t>(margin);
    const std::size_t endSample = 3 * static_cast<std::size_t>(width_ - margin);
    const std::vector<RowBand> bands = splitRowsForThreads(height_);
    std::vector<std::vector<Standout>> bandStandouts(bands.size());
    runTasksInParallel(static_cast<int>(bands.size()), [&](int band) {
        std::vector<std::uint8_t> flags(photo.rowSize(), 0);
        std::vector<Standout>& standouts = bandStandouts[static_cast<std::size_t>(band)];
        const RowBand rows = bands[static_cast<std::size_t>(band)];
        for (int y = std::max(rows.firstRow, margin); y < std::min(rows.endRow, height_ - margin); ++y) {
            const std::uint8_t* const window[5] = {photo.row(y - 2), photo.row(y - 1), photo.row(y), photo.row(y + 1),
                                                   photo.row(y + 2)};
            flagRingOutliers(window, firstSample, endSample, minimumExcess, flags.data());
            for (int x = margin; x < width_ - margin; ++x) {
                const std::uint8_t* pixelFlags = flags.data() + 3 * static_cast<std::size_t>(x);
                const int excess =
                    (pixelFlags[0] | pixelFlags[1] | pixelFlags[2]) != 0 ? standoutExcess(photo, x, y, minimumExcess) : 0;
                if (excess > 0)
                    standouts.push_back({x, y, excess});
                else if (hidesDefects(photo.pixel(x, y), minimumExcess))
                    ++hidden_[indexOf(x, y)];
            }
        }
    });

    std::vector<Standout> standouts;
    for (const std::vector<Standout>& found : bandStandouts)
        standouts.insert(standouts.end(), found.begin(), found.end());
    dropEchoes(standouts);
    for (const Standout& standout : standouts)
        ++standsOut_[indexOf(standout.x, standout.y)];
}

long long groupLearnedPositions(const PositionVotes& votes, PixelMapTable& table)
{
    // Learned positions are few: they are gathered row by row, where the counts lie in memory, and
    // handed to addScannedBlock column by column, as vertical runs, the order its merging needs.
    std::vector<std::pair<int, int>> positions;  // (x, y)
    for (int y = 0; y < votes.height(); ++y)
        for (int x = 0; x < votes.width(); ++x)
            if (votes.isLearned(x, y))
                positions.emplace_back(x, y);
    std::stable_sort(positions.begin(), positions.end(),
                     [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });

    for (std::size_t start = 0; start < positions.size();) {
        const auto [x, y1] = positions[start];
        std::size_t end = start + 1;
        int mostVotes = votes.standsOut(x, y1);
        while (end < positions.size() && positions[end].first == x && positions[end].second == positions[end - 1].second + 1) {
            mostVotes = std::max(mostVotes, votes.standsOut(x, positions[end].second));
            ++end;
        }
        addScannedBlock(table, PixelMapEntry{x, y1, x, positions[end - 1].second, 1, mostVotes});
        start = end;
    }

    for (PixelMapEntry& block : table.entries) {
        block.fixRadius = kLearnedBlockGrowth + std::max(block.x2 - block.x1, block.y2 - block.y1) + 1;
        block.x1 = std::max(0, block.x1 - kLearnedBlockGrowth);
        block.y1 = std::max(0, block.y1 - kLearnedBlockGrowth);
        block.x2 = std::min(votes.width() - 1, block.x2 + kLearnedBlockGrowth);
        block.y2 = std::min(votes.height() - 1, block.y2 + kLearnedBlockGrowth);
    }
    return static_cast<long long>(positions.size());
}

void learnPixelMap(const EngineOptions& options)
{
    const std::vector<std::string>& photos = options.learningPhotos;
    if (photos.size() < 2)
        fatalError("A pixel map is learned from two or more photographs; name them after the map file.\n");
    if (photos.size() > static_cast<std::size_t>(PositionVotes::kMaximumPhotographs))
        fatalError("Too many photographs: a pixel map is learned from at most 65535.\n");
    const int minimumExcess = std::max(1, options.hotThreshold);

    // Written beside the destination and put in its place only when complete.
    OutputFile mapFile;
    if (!mapFile.create(options.learnedMapFile))
        fatalError("Could not create pixel map file\n");
    printLearningReport(options, minimumExcess);

    std::optional<PositionVotes> votes;
    for (std::size_t index = 0; index < photos.size(); ++index) {
        printMessage(kStepMessages, "Learning from photograph %d of %d: %s", static_cast<int>(index + 1),
                     static_cast<int>(photos.size()), printableName(photos[index]).c_str());
        const SecondImage photo = loadSecondImage(photos[index], options.fancyUpsampling);
        if (!votes) {
            const std::uint64_t countBytes = 2 * sizeof(std::uint16_t) * static_cast<std::uint64_t>(photo.rows.width())
                                             * static_cast<std::uint64_t>(photo.rows.height());
            const std::string shortage = memoryShortage(countBytes, static_cast<unsigned>(photo.rows.width()),
                                                        static_cast<unsigned>(photo.rows.height()));
            if (!shortage.empty())
                fatalError(shortage.c_str());
            try {
                votes.emplace(photo.rows.width(), photo.rows.height());
            } catch (const std::bad_alloc&) {
                fatalError("Memory allocation error");
            }
        } else if (photo.rows.width() != votes->width() || photo.rows.height() != votes->height()) {
            refuseSizeOf(photos[index], photo.rows, photos.front(), *votes);
        }
        votes->addPhotograph(photo.rows, minimumExcess);
    }

    PixelMapTable table;
    const long long learned = groupLearnedPositions(*votes, table);
    printMessage(kStepMessages, "%lld hot pixels found in %d clusters in %d photographs", learned,
                 static_cast<int>(table.entries.size()), static_cast<int>(photos.size()));
    writePixelMapText(mapFile.stream(), learnedMapHeader(options, minimumExcess), table);
    if (!mapFile.commit())
        fatalError("Could not create pixel map file\n");
    printMessage(kStepMessages, "Map file (%s) created.", printableName(options.learnedMapFile).c_str());
}
