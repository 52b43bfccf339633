// The repair run's handling of files: failures leave nothing behind, time stamps, inversion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/test_support.h"

extern char** environ;

namespace {

using testing::HasSubstr;
using namespace testsupport;

constexpr int kStatusMinusOne = 255;

bool folderHoldsOnly(const std::filesystem::path& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    return found == expected;
}

TEST(RunFailures, UndecodableInputWritesNothingAndKeepsAnExistingOutput)
{
    struct Broken {
        const char* file;
        const char* message;
    };
    for (const Broken& broken : {Broken{"broken/empty.jpg", "Empty input file"},
                                 Broken{"broken/not-a-jpeg.jpg", "Not a JPEG file"},
                                 Broken{"broken/truncated-header.jpg", ""}}) {
        for (const char* format : {"-o0", "-o1"}) {
            TemporaryFolder folder;
            const ProcessResult fresh =
                runFleckfix({format, fixturePath(broken.file).string(), (folder / "out.jpg").string()});
            EXPECT_EQ(fresh.exitCode, kStatusMinusOne) << broken.file;
            EXPECT_THAT(fresh.standardError, HasSubstr(broken.message));
            EXPECT_THAT(fresh.standardOutput, testing::Not(HasSubstr("Pass #"))) << "no statistics";
            EXPECT_TRUE(folderHoldsOnly(folder.path(), {})) << broken.file;

            writeFileBytes(folder / "out.jpg", "precious");
            const ProcessResult existing =
                runFleckfix({format, fixturePath(broken.file).string(), (folder / "out.jpg").string()});
            EXPECT_EQ(existing.exitCode, kStatusMinusOne);
            EXPECT_EQ(readFileBytes(folder / "out.jpg"), "precious");
            EXPECT_TRUE(folderHoldsOnly(folder.path(), {"out.jpg"}));
        }
    }
}

TEST(RunFailures, DataEndingInsideTheScanIsAWarningAndTheRunGoesOn)
{
    for (const char* file : {"broken/truncated-scan.jpg", "corrupted.jpg"}) {
        TemporaryFolder folder;
        const ProcessResult result = runFleckfix({"-v1", fixturePath(file).string(), (folder / "out.jpg").string()});
        EXPECT_EQ(result.exitCode, 0) << file;
        EXPECT_FALSE(result.standardError.empty()) << "the library's warning";
        EXPECT_THAT(result.standardOutput, HasSubstr("Pass #1:"));
        EXPECT_TRUE(folderHoldsOnly(folder.path(), {"out.jpg"}));
    }
}

TEST(RunFiles, RepairInPlaceReplacesTheFileOnlyWhenItSucceeds)
{
    TemporaryFolder folder;
    const std::filesystem::path photo = folder / "photo.jpg";
    std::filesystem::copy_file(fixturePath("Canon_40D.jpg"), photo);
    const std::string original = readFileBytes(photo);

    EXPECT_EQ(runFleckfix({"-v0", "-q80", photo.string(), photo.string()}).exitCode, 0);
    EXPECT_NE(readFileBytes(photo), original);
    EXPECT_TRUE(folderHoldsOnly(folder.path(), {"photo.jpg"}));

    const std::filesystem::path broken = folder / "broken.jpg";
    std::filesystem::copy_file(fixturePath("broken/truncated-header.jpg"), broken);
    EXPECT_EQ(runFleckfix({"-v0", broken.string(), broken.string()}).exitCode, kStatusMinusOne);
    EXPECT_EQ(readFileBytes(broken), readFileBytes(fixturePath("broken/truncated-header.jpg")));
}

TEST(RunFiles, OutputGetsTheModeOfTheFileItReplaces)
{
    TemporaryFolder folder;
    writeFileBytes(folder / "out.jpg", "old");
    std::filesystem::permissions(folder / "out.jpg", std::filesystem::perms(0640));
    ASSERT_EQ(runFleckfix({"-v0", fixturePath("Canon_40D.jpg").string(), (folder / "out.jpg").string()}).exitCode, 0);
    EXPECT_EQ(std::filesystem::status(folder / "out.jpg").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
}

TEST(RunFailures, StoppedRunRemovesItsUnfinishedOutput)
{
    TemporaryFolder folder;
    writeFileBytes(folder / "out.jpg", "precious");
    // Ten passes over eight megapixels keep the engine busy long enough to be stopped.
    std::string program = FLECKFIX_BINARY;
    std::string photo = fixturePath("mobile_jolla.jpg").string();
    std::string output = (folder / "out.jpg").string();
    std::string passes = "-p10";
    std::string quiet = "-v0";
    char* argv[] = {program.data(), passes.data(), quiet.data(), photo.data(), output.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);

    // The temporary file appears before decoding starts.
    bool temporaryFileSeen = false;
    for (int wait = 0; wait < 5000 && !temporaryFileSeen; ++wait) {
        temporaryFileSeen = !folderHoldsOnly(folder.path(), {"out.jpg"});
        if (!temporaryFileSeen)
            usleep(1000);
    }
    EXPECT_TRUE(temporaryFileSeen);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(folderHoldsOnly(folder.path(), {"out.jpg"}));
    EXPECT_EQ(readFileBytes(folder / "out.jpg"), "precious");
}

TEST(RunTimeStamps, OutputGetsTheTimesOfAReadOnlyInput)
{
    TemporaryFolder folder;
    const std::filesystem::path photo = folder / "camera.jpg";
    std::filesystem::copy_file(fixturePath("Canon_40D.jpg"), photo);
    struct timespec times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
    std::filesystem::permissions(photo, std::filesystem::perms::owner_read);

    const ProcessResult result = runFleckfix({"-v0", "-e", photo.string(), (folder / "out.jpg").string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
    struct stat output;
    ASSERT_EQ(stat((folder / "out.jpg").c_str(), &output), 0);
    EXPECT_EQ(output.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(output.st_mtim.tv_nsec, 987654321);
    EXPECT_EQ(output.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(output.st_atim.tv_nsec, 123456789);
}

TEST(RunTimeStamps, RepairInPlaceKeepsTheOriginalTimes)
{
    TemporaryFolder folder;
    const std::filesystem::path photo = folder / "camera.jpg";
    std::filesystem::copy_file(fixturePath("Canon_40D.jpg"), photo);
    struct timespec times[2] = {{1000000000, 0}, {1100000000, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
    ASSERT_EQ(runFleckfix({"-v0", "-e", "-q90", photo.string(), photo.string()}).exitCode, 0);
    struct stat output;
    ASSERT_EQ(stat(photo.c_str(), &output), 0);
    EXPECT_EQ(output.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(output.st_mtim.tv_nsec, 5);
}

TEST(RunInversion, UntouchedPixelsComeBackAsTheyWere)
{
    TemporaryFolder folder;
    writeFileBytes(folder / "empty.map", "");
    const std::string photo = fixturePath("Canon_40D.jpg").string();
    const std::string map = "-r" + (folder / "empty.map").string();
    ASSERT_EQ(runFleckfix({"-v0", "-o1", map, photo, (folder / "plain.bmp").string()}).exitCode, 0);
    ASSERT_EQ(runFleckfix({"-v0", "-o1", "-i", map, photo, (folder / "inverted.bmp").string()}).exitCode, 0);
    EXPECT_TRUE(readFileBytes(folder / "plain.bmp") == readFileBytes(folder / "inverted.bmp"));
}

}  // namespace
