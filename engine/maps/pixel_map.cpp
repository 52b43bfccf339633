#include "maps/pixel_map.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "common/engine_options.h"
#include "common/image_rows.h"
#include "common/messages.h"
#include "common/parallel.h"
#include "common/pass_statistics.h"
#include "repair/halo.h"

namespace {

bool isScanfSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads an int at `position` the way %d does: white space, an optional sign, at least one digit.
// Leaves `position` after the last digit.
std::optional<int> readInteger(std::string_view line, std::size_t& position)
{
    while (position < line.size() && isScanfSpace(line[position]))
        ++position;
    bool negative = false;
    if (position < line.size() && (line[position] == '+' || line[position] == '-')) {
        negative = line[position] == '-';
        ++position;
    }
    const std::size_t firstDigit = position;
    long long value = 0;
    while (position < line.size() && line[position] >= '0' && line[position] <= '9') {
        value = value * 10 + (line[position] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
        ++position;
    }
    if (position == firstDigit)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads a map file in the pieces that fgets with a buffer of 1024 makes (up to 1023 bytes, ending
// after an LF), each cut at its first zero byte, and stops after kMaximumPixelMapBytes. A CR before
// the LF is trailing text after the fifth number, so CR LF files read like LF files.
class MapPieceReader {
public:
    explicit MapPieceReader(std::FILE* file) : file_(file), buffer_(65536) {}

    // The next piece; nothing at the end of the file, after a read error or at the byte limit,
    // where an unfinished last piece is dropped rather than read as a shorter line.
    std::optional<std::string_view> next()
    {
        constexpr std::size_t kLongestPiece = 1023;
        piece_.clear();
        bool ended = false;
        while (!ended && piece_.size() < kLongestPiece) {
            if (start_ == end_ && !fill())
                break;
            const char* begin = buffer_.data() + start_;
            const std::size_t available = std::min(end_ - start_, kLongestPiece - piece_.size());
            const char* lineEnd = static_cast<const char*>(std::memchr(begin, '\n', available));
            const std::size_t taken = lineEnd != nullptr ? static_cast<std::size_t>(lineEnd - begin) + 1 : available;
            piece_.append(begin, taken);
            start_ += taken;
            ended = lineEnd != nullptr;
        }
        if (piece_.empty() || (!ended && reachedByteLimit()))
            return std::nullopt;
        return std::string_view(piece_.data(), std::strlen(piece_.c_str()));
    }

    bool failed() const { return failed_; }
    bool reachedByteLimit() const { return bytesRead_ >= kMaximumPixelMapBytes; }

private:
    bool fill()
    {
        if (reachedByteLimit())
            return false;
        const std::uint64_t allowed = std::min<std::uint64_t>(buffer_.size(), kMaximumPixelMapBytes - bytesRead_);
        start_ = 0;
        end_ = std::fread(buffer_.data(), 1, static_cast<std::size_t>(allowed), file_);
        bytesRead_ += end_;
        failed_ = failed_ || std::ferror(file_) != 0;
        return end_ > 0;
    }

    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::uint64_t bytesRead_ = 0;
    std::string piece_;
    bool failed_ = false;
};

// A pixel of a block is a corner (halo in two directions), on the border (one direction) or inside.
int haloModeOf(const PixelMapEntry& block, int x, int y)
{
    const bool onVerticalEdge = x == block.x1 || x == block.x2;
    const bool onHorizontalEdge = y == block.y1 || y == block.y2;
    if (onVerticalEdge && onHorizontalEdge)
        return 2;
    if (onVerticalEdge || onHorizontalEdge)
        return 1;
    return 0;
}

void repairBlock(const EngineOptions& options, const RunState& state, PassCounters& counters,
                 const PixelMapEntry& block, const ImageRows& input, ImageRows& work)
{
    for (int x = block.x1; x <= block.x2; ++x) {
        for (int y = block.y1; y <= block.y2; ++y) {
            const int score = state.primaryDetection(state, input, 0, x, y);
            if (score > options.veryHotThreshold)
                ++counters.veryHotFound;
            else if (score > options.hotThreshold)
                ++counters.hotFound;

            // Every block pixel is replaced, whatever its grade: the map says it is hot.
            counters.replaced += state.interpolation(state, input, work, x, y, &block);

            const int haloMode = haloModeOf(block, x, y);
            if (score > options.veryHotThreshold)
                counters.haloReplaced += repairHalo(state, work, x, y, options.haloFixRadius + 1, haloMode);
            else if (score > options.haloThreshold)
                counters.haloReplaced += repairHalo(state, work, x, y, options.haloFixRadius, haloMode);
        }
    }
}

}  // namespace

bool blockFitsRepair(const EngineOptions& options, const PixelMapEntry& block, int width, int height)
{
    // Wider than int: a map may give a fix radius up to INT_MAX.
    const long long margin = std::max({options.detectionRadius, block.fixRadius, options.haloFixRadius}) + 1LL;
    return margin < block.x1 && block.x1 < width - margin && margin < block.x2 && block.x2 < width - margin &&
           margin < block.y1 && block.y1 < height - margin && margin < block.y2 && block.y2 < height - margin;
}

std::optional<PixelMapEntry> readPixelMapLine(std::string_view line)
{
    int numbers[5];
    std::size_t position = 0;
    for (int n = 0; n < 5; ++n) {
        if (n > 0) {
            if (position >= line.size() || line[position] != '|')
                return std::nullopt;
            ++position;
        }
        const std::optional<int> number = readInteger(line, position);
        if (!number || *number < 0)
            return std::nullopt;
        numbers[n] = *number;
    }
    PixelMapEntry entry;
    entry.x1 = numbers[0];
    entry.y1 = numbers[1];
    entry.x2 = numbers[2];
    entry.y2 = numbers[3];
    entry.fixRadius = numbers[4];
    return entry;
}

bool isLearnedMapFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream file(path);
    // The marker is the third line of a learned map; a longer line than the reader's, or a header
    // of hundreds of lines, is no learned map's.
    char line[1024];
    for (int lines = 0; lines < 256 && file.getline(line, sizeof line); ++lines) {
        const std::string_view text(line);
        if (text.starts_with(kLearnedMapMarker))
            return true;
        if (!text.starts_with('#') && text.find_first_not_of(" \t\r") != std::string_view::npos)
            return false;
    }
    return false;
}

void readPixelMap(const std::string& path, PixelMapTable& table)
{
    printMessage(kStepMessages, "Reading map file");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
    if (!file)
        fatalError("Map file could not be opened");

    MapPieceReader reader(file.get());
    while (const std::optional<std::string_view> piece = reader.next()) {
        if (table.entries.size() >= PixelMapTable::kMaximumEntries)
            break;
        const std::optional<PixelMapEntry> entry = readPixelMapLine(*piece);
        if (!entry)
            continue;
        try {
            table.entries.push_back(*entry);
        } catch (const std::bad_alloc&) {
            // An entry that finds no memory is dropped like an unreadable line.
        }
    }
    // A folder opens on some systems and fails at the first read.
    if (reader.failed())
        fatalError("Map file could not be opened");
    const bool full = table.entries.size() >= PixelMapTable::kMaximumEntries || reader.reachedByteLimit();

    printMessage(kReportMessages, "\nFound %d valid lines in map file: %s\n", static_cast<int>(table.entries.size()),
                 path.c_str());
    if (full)
        printMessage(kReportMessages,
                     "The maximum number of allowable lines (%d) was exceeded. Try a smaller map file.\n",
                     static_cast<int>(PixelMapTable::kMaximumEntries));
}

// Logs in `repaired` every pixel within the reach of `block`'s repair where `work` differs from `input`.
void logRepairedPixels(const EngineOptions& options, const PixelMapEntry& block, const ImageRows& input,
                       const ImageRows& work, PixelUndoLog& repaired)
{
    // The halo repair of a very hot pixel reaches one further than the halo radius.
    const int reach = options.haloFixRadius + 1;
    for (int y = block.y1 - reach; y <= block.y2 + reach; ++y)
        for (int x = block.x1 - reach; x <= block.x2 + reach; ++x)
            if (std::memcmp(work.pixel(x, y), input.pixel(x, y), 3) != 0)
                repaired.record(input, x, y);
}

std::optional<PixelMapEntry> grownBlockCore(const PixelMapEntry& block)
{
    const int width = block.x2 - block.x1 + 1;
    const int height = block.y2 - block.y1 + 1;
    if (width < 3 || height < 3 || block.fixRadius != std::max(width, height) - 1)
        return std::nullopt;
    return PixelMapEntry{block.x1 + 1, block.y1 + 1,        block.x2 - 1,
                         block.y2 - 1, block.fixRadius - 1, block.peakIntensity};
}

namespace {

// Fills the core of a grown learned block in `work` again, from the pixels right around it in
// `input`: the block's own repair fills it from past the margin, and the pixels that near miss
// less of the scene, while the JPEG ringing that they carry is a small part of the defect. The
// margin keeps its fill from past the block, which takes the ringing away. On the benchmark series
// (bench/quality/learn_series, seeds 1 to 5) that fixed 1.4 to 2.7 points more of the defect
// pixels in a JPEG output on the bundled scenes and 0.7 to 1.8 on the large ones (1.1 to 2.5 in a
// BMP output), and changed fewer pixels elsewhere on most.
void refillGrownBlockCore(RunState& state, const PixelMapEntry& block, const ImageRows& input, ImageRows& work)
{
    const std::optional<PixelMapEntry> core = grownBlockCore(block);
    if (!core)
        return;
    state.fixRadius = core->fixRadius;
    for (int x = core->x1; x <= core->x2; ++x)
        for (int y = core->y1; y <= core->y2; ++y)
            state.interpolation(state, input, work, x, y, &*core);
}

}  // namespace

void repairBlocks(const EngineOptions& options, RunState& state, PassStatistics& statistics, const PixelMapTable& table,
                  ImageRows& input, ImageRows& work, PixelUndoLog* learnedRepairs)
{
    copyImageRowsInParallel(input, work);
    printMessage(kStepMessages, "Removing hot pixels and halos");

    PassCounters& counters = statistics.pass(1);
    const int optionsFixRadius = state.fixRadius;
    for (const PixelMapEntry& block : table.entries) {
        // Neighbor Median alone reads no fix radius, so only it can repair a block of radius 0.
        if (block.fixRadius <= 0 && state.interpolationKind != InterpolationKind::NeighborMedian)
            continue;
        if (!blockFitsRepair(options, block, input.width(), input.height()))
            continue;
        state.fixRadius = block.fixRadius;
        repairBlock(options, state, counters, block, input, work);
        if (learnedRepairs != nullptr) {
            refillGrownBlockCore(state, block, input, work);
            logRepairedPixels(options, block, input, work, *learnedRepairs);
        }
    }
    state.fixRadius = optionsFixRadius;
}

int repairFromMap(const EngineOptions& options, RunState& state, PassStatistics& statistics, ImageRows& input,
                  ImageRows& work, PixelUndoLog& learnedRepairs)
{
    PixelMapTable table;
    readPixelMap(options.pixelMapFile, table);
    repairBlocks(options, state, statistics, table, input, work, options.pixelMapLearned ? &learnedRepairs : nullptr);
    return 0;
}
