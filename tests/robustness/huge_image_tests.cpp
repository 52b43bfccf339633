// Images larger than the memory the engine may use: a refusal with a clear message and status -1
// before anything large is allocated, never a process killed by the system; and 100 megapixels
// still fit in 4 GB.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "robustness/jpeg_patching.h"
#include "support/test_support.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using namespace testsupport;

// The engine's exit status of -1 arrives as 255, because a process status keeps only its low eight
// bits.
constexpr int kStatusMinusOne = 255;

#ifdef FLECKFIX_SANITIZED
// When this is false, every test that runs the engine through runFleckfixWithin skips itself.
constexpr bool kAddressSpaceCanBeLimited = false;  // AddressSanitizer reserves terabytes up front
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// Runs the engine with its address space limited to `megabytes`, as on a machine with that much
// memory free.
ProcessResult runFleckfixWithin(int megabytes, const std::vector<std::string>& arguments)
{
    // ulimit -v counts kilobytes, so 1024 MB becomes 1048576. The script receives FLECKFIX_BINARY
    // as $0 and the arguments as $@, and exec replaces the shell, so the limit, exit status and
    // any signal all belong to the engine itself.
    std::vector<std::string> shell = {"-c", "ulimit -v " + std::to_string(megabytes * 1024) + " && exec \"$0\" \"$@\"",
                                      FLECKFIX_BINARY};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return runProcess("/bin/sh", shell);
}

// Lists the names of every entry in the folder in directory order, which is unspecified; the
// caller compares the list only with a single name.
std::vector<std::string> folderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// A copy of a small photograph whose frame header announces `width` x `height`.
std::filesystem::path writeAnnouncing(const TemporaryFolder& folder, int width, int height)
{
    const std::filesystem::path path = folder / ("announces-" + std::to_string(width) + ".jpg");
    writeFileBytes(path, robustness::withFrameSize(readFileBytes(fixturePath("Canon_40D.jpg")), width, height));
    return path;
}

// Sums MemTotal and SwapTotal from /proc/meminfo, in bytes. Each line is read as a key and a
// number, and ignore skips the rest of the line, such as the kB unit. When the file cannot be
// read, the total is 0 and the caller does not skip.
std::uint64_t machineMemoryAndSwap()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kilobytes = 0;
    std::uint64_t total = 0;
    while (meminfo >> key >> kilobytes) {
        if (key == "MemTotal:" || key == "SwapTotal:")
            total += kilobytes * 1024;
        meminfo.ignore(1 << 20, '\n');
    }
    return total;
}

// A refusal is an ordinary exit with status -1, the memory message on standard error, and no "Pass
// #" line, which shows that no repair pass began.
void expectRefusal(const ProcessResult& result, const std::string& size)
{
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, kStatusMinusOne);
    EXPECT_THAT(result.standardError, HasSubstr("Error: Not enough memory for this image: " + size + " pixels need "));
    EXPECT_THAT(result.standardError, HasSubstr(" MB are available"));
    EXPECT_THAT(result.standardOutput, Not(HasSubstr("Pass #")));
}

// Tests two announced sizes, 20000 x 20000 (1.2e9 bytes at three bytes per pixel, already above
// the 1024 MB limit) and 65000 x 65000, each with five option sets; no run may create out.jpg or
// change one that already exists.
TEST(HugeImages, AnnouncedSizeBeyondTheMemoryLimitIsRefusedAndWritesNothing)
{
    if (!kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the address space of a sanitized build cannot be limited";
    TemporaryFolder folder;
    writeFileBytes(folder / "empty.map", "");
    const std::vector<std::vector<std::string>> optionSets = {
        {}, {"-o1"}, {"-o2"}, {"-q90"}, {"-r" + (folder / "empty.map").string()}};
    for (const auto& [width, height] : {std::pair{20000, 20000}, std::pair{65000, 65000}}) {
        const std::filesystem::path photo = writeAnnouncing(folder, width, height);
        const std::string size = std::to_string(width) + " x " + std::to_string(height);
        for (const std::vector<std::string>& options : optionSets) {
            std::vector<std::string> arguments = options;
            arguments.push_back(photo.string());
            arguments.push_back((folder / "out.jpg").string());
            expectRefusal(runFleckfixWithin(1024, arguments), size);
            EXPECT_FALSE(std::filesystem::exists(folder / "out.jpg")) << size;

            // A file left by an earlier run must survive a refusal byte for byte.
            writeFileBytes(folder / "out.jpg", "earlier");
            expectRefusal(runFleckfixWithin(1024, arguments), size);
            EXPECT_EQ(readFileBytes(folder / "out.jpg"), "earlier");
            std::filesystem::remove(folder / "out.jpg");
        }
        std::filesystem::remove(photo);
        // With the photo and the output removed, only empty.map may remain, so the engine left no
        // partial or temporary file behind.
        EXPECT_THAT(folderNames(folder.path()), testing::ElementsAre("empty.map")) << "no unfinished output";
    }
}

// The 30000 x 30000 file goes in after -k next to a real photograph, with and without -a5, and as
// the only input when -n names new.map; neither out.jpg nor new.map may appear.
TEST(HugeImages, HugeDarkFramesAreRefusedInEveryMode)
{
    if (!kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the address space of a sanitized build cannot be limited";
    TemporaryFolder folder;
    const std::string dark = writeAnnouncing(folder, 30000, 30000).string();
    const std::string photo = fixturePath("Canon_40D.jpg").string();
    const std::string output = (folder / "out.jpg").string();
    const std::string map = (folder / "new.map").string();
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-k" + dark, photo, output},
                                                      {"-k" + dark, "-a5", photo, output},
                                                      {"-n" + map, dark}}) {
        expectRefusal(runFleckfixWithin(1024, arguments), "30000 x 30000");
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_FALSE(std::filesystem::exists(map));
    }
}

// No process limit: the machine's own memory decides. An image larger than all its memory and
// swap together can never be accepted, so the test is safe to run on any machine that small.
TEST(HugeImages, MachineRefusesAnImageLargerThanAllItsMemory)
{
    // Two 3-byte-per-pixel copies of 65500 x 65500 pixels need 25,741,500,000 bytes, about 25.7
    // GB; the ull suffix keeps the product from overflowing int.
    constexpr std::uint64_t kBytesNeeded = 2ull * 65500 * 65500 * 3;
    if (machineMemoryAndSwap() >= kBytesNeeded)
        GTEST_SKIP() << "this machine could hold two 65500 x 65500 images";
    TemporaryFolder folder;
    const std::filesystem::path photo = writeAnnouncing(folder, 65500, 65500);
    // No ulimit is set here, so only the engine's own check against real memory can produce the
    // refusal.
    expectRefusal(runFleckfix({photo.string(), (folder / "out.jpg").string()}), "65500 x 65500");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.jpg"));
}

// A 10000 x 10000 photograph of one colour with a few hot pixels.
void writeHundredMegapixels(const std::filesystem::path& path)
{
    // Places nine white spots on a (90, 100, 110) background, at (1000, 1500), (2000, 2500) and so
    // on up to (9000, 9500).
    ImageRows image = makeImage(10000, 10000, 90, 100, 110);
    for (int spot = 1; spot < 10; ++spot)
        setPixel(image, 1000 * spot, 1000 * spot + 500, 255, 255, 255);
    TestJpegOptions options;
    options.quality = 90;
    writeTestJpeg(path, image, options);
}

TEST(HugeImages, HundredMegapixelsAreRepairedWithinFourGigabytes)
{
    if (!kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the address space of a sanitized build cannot be limited";
    TemporaryFolder folder;
    const std::filesystem::path baseline = folder / "baseline.jpg";
    writeHundredMegapixels(baseline);
    // Progressive files are held whole as coefficients while they decode: the larger need.
    const std::filesystem::path progressive = folder / "progressive.jpg";
    // jpegtran rewrites the same coefficients as a progressive file, so both runs repair the same
    // picture.
    ASSERT_EQ(
        runProcess("/usr/bin/jpegtran", {"-progressive", "-outfile", progressive.string(), baseline.string()}).exitCode,
        0);

    for (const std::filesystem::path& photo : {baseline, progressive}) {
        const std::filesystem::path output = folder / "out.jpg";
        // 4096 MB is the budget that 100 megapixels must fit in, for both the baseline and the
        // progressive layout.
        const ProcessResult result = runFleckfixWithin(4096, {"-v1", photo.string(), output.string()});
        EXPECT_EQ(result.exitCode, 0) << photo << result.standardError;
        EXPECT_THAT(result.standardOutput, HasSubstr("Pass #1:"));
        // The count of replaced pixels must not be zero, which shows the spots were found.
        EXPECT_THAT(result.standardOutput, Not(HasSubstr("\t0 (0.00%) hot/very hot pixels replaced")));
        // The output must keep the full 10000 x 10000 frame.
        EXPECT_EQ(robustness::frameSize(readFileBytes(output)), std::pair(10000, 10000));
        std::filesystem::remove(output);
    }
}

}  // namespace
