// The built engine gives the same files and the same messages on one thread as on several, for
// every detection and interpolation algorithm and every repair mode, on camera photographs.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/image_rows.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

// An empty outputBytes means no output file existed after the run; exitCode stays -1 until a
// result is copied in.
struct RunRecord {
    int exitCode = -1;
    std::string standardOutput;
    std::string standardError;
    std::string outputBytes;
};

RunRecord runWithThreads(const char* threads, const std::vector<std::string>& arguments,
                         const std::filesystem::path& output)
{
    // Removes any earlier output first, so a file left by the previous run cannot pass for this
    // run's file.
    std::filesystem::remove(output);
    // The variable is set only around this run and removed after it, so later runs in this process
    // do not see it.
    setenv("FLECKFIX_THREADS", threads, 1);
    const ProcessResult result = runFleckfix(arguments);
    unsetenv("FLECKFIX_THREADS");
    RunRecord record{result.exitCode, result.standardOutput, result.standardError, {}};
    if (std::filesystem::exists(output))
        record.outputBytes = readFileBytes(output);
    return record;
}

// A pixel map of `count` small blocks spread over a width x height photograph, with fix radii 1 to
// 3, some of them near the edges.
void writeMap(const std::filesystem::path& path, int width, int height, int count)
{
    std::string text = "# Pixel Map File\n\n";
    for (int n = 0; n < count; ++n) {
        // x lies in [3, width - 6] and the block extends at most 2 columns and 1 row. For example,
        // n = 1 on a 100-wide image gives x = 3 + 7919 % 92 = 10 and x2 = 11. The largest product,
        // 2999 x 104729, still fits in an int.
        const int x = 3 + (n * 7919) % (width - 8);
        const int y = 3 + (n * 104729) % (height - 8);
        text += std::to_string(x) + "|" + std::to_string(y) + "|" + std::to_string(x + n % 3) + "|" +
                std::to_string(y + n % 2) + "|" + std::to_string(1 + n % 3) + "\n";
    }
    writeFileBytes(path, text);
}

// A black frame with hot pixels, pairs and 3 x 3 clusters, some across the scan's strips of columns.
void writeDarkFrame(const std::filesystem::path& path, int width, int height)
{
    ImageRows dark = makeImage(width, height, 1, 1, 2);
    // One cluster per 2000 pixels. Every fifth cluster is 3 x 3, the next in each five is 2 x 2,
    // and the rest are single pixels, clipped at the right and bottom edges.
    for (int n = 0; n < width * height / 2000; ++n) {
        const int x = (n * 7919) % width;
        const int y = (n * 104729) % height;
        const int size = n % 5 == 0 ? 3 : (n % 5 == 1 ? 2 : 1);
        for (int dx = 0; dx < size && x + dx < width; ++dx)
            for (int dy = 0; dy < size && y + dy < height; ++dy)
                setPixel(dark, x + dx, y + dy, 200, 190, static_cast<std::uint8_t>(100 + n % 150));
    }
    // Saved at quality 95.
    writeTestJpeg(path, dark, {.quality = 95});
}

// One command line to run at several thread counts, with the name of its output file.
struct SwitchesCase {
    const char* name;
    std::vector<std::string> switches;  // "{map}" and "{dark}" stand for the files made here
    const char* outputName = "out.jpg";
    bool makesMap = false;  // -n: the map file is the output and the photograph the dark frame
};

const SwitchesCase kCases[] = {
    {"defaults", {}},
    {"Border Detection", {"-g0"}},
    {"Border Detection radius 4, fix radius 1", {"-g0", "-d4", "-f1"}},
    {"Neighbor then Border", {"-g1", "-g0"}},
    {"Neighbor then individual channels", {"-g1", "-g2"}},
    {"Border then individual channels", {"-g0", "-g2"}},
    {"Isolated Pixel Detection", {"-g3"}},
    {"Isolated Pixel Detection radius 4, three passes", {"-g3", "-d4", "-p3"}},
    {"Isolated Pixel Detection, hot pixels only, RGB samples, inverted", {"-g3", "-m1", "-y", "-i"}},
    {"Sobel Edge 2 Point", {"-a0"}},
    {"Border 2 Point", {"-a1"}},
    {"Border Average", {"-a2", "-f2"}},
    {"three passes", {"-p3"}},
    {"hot pixels only, two passes", {"-m1", "-p2"}},
    {"low thresholds, halo radius 5", {"-t4", "-s6", "-x20", "-h5"}},
    {"threshold 0", {"-t0"}},
    {"inverted colours", {"-i"}},
    {"RGB samples", {"-y"}},
    {"BMP output", {"-o1"}, "out.bmp"},
    {"JPEG quality 80", {"-q80"}},
    {"block-exact JPEG", {"-o2"}},
    {"block-exact JPEG, dark frame subtraction at 60%", {"-o2", "-a5", "-u60", "-k{dark}"}},
    {"pixel map", {"-r{map}"}},
    {"pixel map, Border 4 Point", {"-r{map}", "-a4"}},
    {"dark frame repair", {"-k{dark}"}},
    {"dark frame subtraction at 60%", {"-a5", "-u60", "-k{dark}"}},
    {"map creation", {"-t40", "-n{output}"}, "made.txt", true},
};

// The map (3000 blocks) and the dark frame are sized to the decoded fixture. Each case must first
// succeed on one thread with a non-empty output. Runs on 2 and 3 threads must then match it in
// exit code, both streams and every byte of the output file.
void expectSameRuns(const std::string& fixture, const std::vector<const SwitchesCase*>& cases)
{
    TemporaryFolder folder;
    const std::filesystem::path photograph = fixturePath(fixture);
    const ImageRows decoded = decodeTestJpeg(photograph);
    const std::filesystem::path map = folder / "map.txt";
    const std::filesystem::path dark = folder / "dark.jpg";
    writeMap(map, decoded.width(), decoded.height(), 3000);
    writeDarkFrame(dark, decoded.width(), decoded.height());

    for (const SwitchesCase* c : cases) {
        const std::filesystem::path output = folder / c->outputName;
        std::vector<std::string> arguments;
        const std::pair<std::string, std::filesystem::path> files[] = {
            {"{map}", map}, {"{dark}", dark}, {"{output}", output}};
        for (std::string argument : c->switches) {
            for (const auto& [name, path] : files) {
                // Only the first occurrence of each placeholder in an argument is replaced.
                const std::size_t at = argument.find(name);
                if (at != std::string::npos)
                    argument.replace(at, name.size(), path.string());
            }
            arguments.push_back(argument);
        }
        // In map creation the dark frame is the input and no output path follows; the map named by
        // -n is the output.
        arguments.push_back(c->makesMap ? dark.string() : photograph.string());
        if (!c->makesMap)
            arguments.push_back(output.string());
        // -v7 prints every message level, so step and progress messages are compared too.
        arguments.push_back("-v7");

        const std::string label = fixture + ", " + c->name;
        const RunRecord single = runWithThreads("1", arguments, output);
        ASSERT_EQ(single.exitCode, 0) << label << "\n" << single.standardError;
        ASSERT_FALSE(single.outputBytes.empty()) << label;
        for (const char* threads : {"2", "3"}) {
            const RunRecord several = runWithThreads(threads, arguments, output);
            const std::string run = label + ", " + threads + " threads";
            EXPECT_EQ(several.exitCode, single.exitCode) << run;
            EXPECT_EQ(several.standardOutput, single.standardOutput) << run;
            EXPECT_EQ(several.standardError, single.standardError) << run;
            // Compares with == rather than EXPECT_EQ, so a failure does not print whole files.
            EXPECT_TRUE(several.outputBytes == single.outputBytes) << run << ": the files differ";
        }
    }
}

// The pointers refer to the static kCases array, so they stay valid for the whole test.
std::vector<const SwitchesCase*> allCases()
{
    std::vector<const SwitchesCase*> cases;
    for (const SwitchesCase& c : kCases)
        cases.push_back(&c);
    return cases;
}

TEST(ThreadsOnTheCommandLine, EveryAlgorithmAndModeGivesTheSameFilesAndMessagesOnAPhoto)
{
    expectSameRuns("hdr_canon_hdr_NO.jpg", allCases());
    expectSameRuns("exif-org_nikon-e950.jpg", allCases());
}

TEST(ThreadsOnTheCommandLine, AnEightMegapixelPhoneShotGivesTheSameFilesAndMessages)
{
    std::vector<const SwitchesCase*> cases;
    for (const SwitchesCase& c : kCases)
        for (const char* name :
             {"defaults", "Border Detection", "Neighbor then Border", "three passes", "BMP output", "pixel map",
              "dark frame subtraction at 60%", "map creation", "Isolated Pixel Detection"})
            if (std::string(c.name) == name)
                cases.push_back(&c);
    // Catches a renamed case that would otherwise silently drop out of the selection.
    ASSERT_EQ(cases.size(), 9u);
    expectSameRuns("mobile_jolla.jpg", cases);
}

}  // namespace
