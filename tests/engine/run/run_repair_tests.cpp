// The repair run's handling of files: failures leave nothing behind, time stamps, inversion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

using testing::HasSubstr;
using namespace testsupport;

// Only the low eight bits of an exit status reach the parent, so a run that ends with -1 is seen
// here as 255. Every failing run below expects this value.
constexpr int kStatusMinusOne = 255;

// Lists the folder's entries by file name only, then sorts both lists so that the order
// directory_iterator yields does not matter. The result is true only when the two lists match
// exactly, so a leftover temporary file and a missing file both give false. An empty `names` asks
// for an empty folder, and subfolders count as entries too.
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

// Each broken input is tried with both output formats, first into an empty folder and then over an
// existing output. The run must exit with 255, print the row's message and print no pass
// statistics, and the folder must end as it began. The empty message for the truncated header
// matches any standard error, since HasSubstr("") always holds.
TEST(RunFailures, UndecodableInputWritesNothingAndKeepsAnExistingOutput)
{
    struct Broken {
        const char* file;
        const char* message;
    };
    for (const Broken& broken :
         {Broken{"broken/empty.jpg", "Empty input file"}, Broken{"broken/not-a-jpeg.jpg", "Not a JPEG file"},
          Broken{"broken/truncated-header.jpg", ""}}) {
        for (const char* format : {"-o0", "-o1"}) {
            // A new folder for each case, so a file left by an earlier case cannot make the
            // listing checks pass or fail.
            TemporaryFolder folder;
            const ProcessResult fresh =
                runFleckfix({format, fixturePath(broken.file).string(), (folder / "out.jpg").string()});
            EXPECT_EQ(fresh.exitCode, kStatusMinusOne) << broken.file;
            EXPECT_THAT(fresh.standardError, HasSubstr(broken.message));
            EXPECT_THAT(fresh.standardOutput, testing::Not(HasSubstr("Pass #"))) << "no statistics";
            EXPECT_TRUE(folderHoldsOnly(folder.path(), {})) << broken.file;

            // This content plays the part of an earlier output. After the failed run it must keep
            // its bytes and be the folder's only entry, so no temporary file is left beside it.
            writeFileBytes(folder / "out.jpg", "precious");
            const ProcessResult existing =
                runFleckfix({format, fixturePath(broken.file).string(), (folder / "out.jpg").string()});
            EXPECT_EQ(existing.exitCode, kStatusMinusOne);
            EXPECT_EQ(readFileBytes(folder / "out.jpg"), "precious");
            EXPECT_TRUE(folderHoldsOnly(folder.path(), {"out.jpg"}));
        }
    }
}

// Data that stops inside the scan is only warned about. The exit code is 0, the warning appears on
// standard error, the report still reaches pass 1 with -v1, and out.jpg is the only file left.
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

// The output path is the input path. A successful run changes the file's bytes and leaves no
// second file. A run on a truncated header exits with 255 and leaves the file matching the fixture
// byte for byte.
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
    // The output being replaced has mode 0640. After the run the new file must carry the same
    // bits, compared after masking with perms::all so that only the read, write and execute bits
    // count.
    std::filesystem::permissions(folder / "out.jpg", std::filesystem::perms(0640));
    ASSERT_EQ(runFleckfix({"-v0", fixturePath("Canon_40D.jpg").string(), (folder / "out.jpg").string()}).exitCode, 0);
    EXPECT_EQ(std::filesystem::status(folder / "out.jpg").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
}

// How the engine's process starts: the signals it finds ignored, where its output goes, its limits.
struct ChildSetup {
    int ignoredSignal = 0;              // as nohup leaves SIGHUP
    bool unreadStandardOutput = false;  // a pipe whose reader has gone, as after `| head`
    std::uint64_t fileSizeLimit = 0;    // as `ulimit -f`; 0 for none
    // File the child's standard error is opened on, created or truncated with mode 0600; /dev/null
    // discards it.
    std::string standardError = "/dev/null";
};

// Starts the engine; SIGINT, SIGTERM and SIGHUP start with their default action whatever the test
// runner left, unless one is to be ignored.
pid_t startFleckfix(const std::vector<std::string>& arguments, const ChildSetup& setup = {})
{
    // The engine's path goes first as argv[0]. The char pointers point into `words`, which stays
    // alive in this frame until execv replaces the process.
    std::vector<std::string> words = arguments;
    words.insert(words.begin(), FLECKFIX_BINARY);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The parent gets the child's pid and returns at once; every line after this runs only in the
    // child.
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // SIGPIPE is reset too. The unread-pipe case therefore tests how the engine itself deals with
    // a closed pipe, not a SIG_IGN the runner happened to pass down.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        signal(signalNumber, signalNumber == setup.ignoredSignal ? SIG_IGN : SIG_DFL);
    int output = open("/dev/null", O_WRONLY);
    if (setup.unreadStandardOutput) {
        // The read end is closed at once, so the pipe has no reader; any write on the other end
        // then fails with EPIPE or raises SIGPIPE.
        int ends[2];
        if (pipe(ends) != 0)
            _exit(126);
        close(ends[0]);
        output = ends[1];
    }
    const int errors = open(setup.standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit status 126 marks a failure to set up the child, kept apart from 127, which marks a
    // failed execv.
    if (output < 0 || errors < 0 || dup2(output, 1) < 0 || dup2(errors, 2) < 0)
        _exit(126);
    // The limit is set only in the child, after its descriptors are in place, so the test runner
    // keeps its own limit.
    if (setup.fileSizeLimit != 0)
        limitFileSize(setup.fileSizeLimit);
    // execv returns only on failure. _exit is used rather than exit, so the child neither runs the
    // runner's atexit handlers nor flushes the stdio buffers it copied from the parent.
    execv(argv[0], argv.data());
    _exit(127);
}

// One of the two fields is meaningful: a run killed by a signal has exitCode -1 and the signal
// number, and a normal exit has signal 0.
struct Ending {
    int exitCode = -1;
    int signal = 0;
};

// Blocks until the child ends. WIFSIGNALED separates a death by signal from a normal exit, whose
// low eight bits of status WEXITSTATUS gives.
Ending waitForEnd(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return {-1, WTERMSIG(status)};
    return {WEXITSTATUS(status), 0};
}

// True once a file other than `names` appears in `folder` (the unfinished output), within 5 s.
bool waitForUnfinishedOutput(const std::filesystem::path& folder, const std::vector<std::string>& names)
{
    // Polls once a millisecond for 5000 rounds, so the wait is about 5 s plus the time each folder
    // listing takes.
    for (int wait = 0; wait < 5000; ++wait) {
        if (!folderHoldsOnly(folder, names))
            return true;
        usleep(1000);
    }
    return false;
}

// True for more than four bytes that begin with the JPEG start-of-image marker and end with the
// end-of-image marker. This tells a finished file from one cut short, without decoding it.
bool isWholeJpeg(const std::string& bytes)
{
    return bytes.size() > 4 && bytes.compare(0, 2, "\xFF\xD8") == 0 &&
           bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") == 0;
}

TEST(RunFailures, StoppedRunRemovesItsUnfinishedOutput)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        TemporaryFolder folder;
        writeFileBytes(folder / "out.jpg", "precious");
        // Ten passes over eight megapixels keep the engine busy long enough to be stopped.
        const pid_t pid =
            startFleckfix({"-p10", "-v0", fixturePath("mobile_jolla.jpg").string(), (folder / "out.jpg").string()});

        // The temporary file appears before decoding starts.
        EXPECT_TRUE(waitForUnfinishedOutput(folder.path(), {"out.jpg"})) << strsignal(signalNumber);
        // The signal is sent only after the temporary file has appeared, so it lands while the
        // engine holds an unfinished output.
        kill(pid, signalNumber);
        // The engine must still end by this same signal, not by a normal exit, after it has
        // removed its temporary file.
        EXPECT_EQ(waitForEnd(pid).signal, signalNumber) << strsignal(signalNumber);
        EXPECT_TRUE(folderHoldsOnly(folder.path(), {"out.jpg"})) << strsignal(signalNumber);
        EXPECT_EQ(readFileBytes(folder / "out.jpg"), "precious");
    }
}

TEST(RunFailures, StoppedMapCreationKeepsTheEarlierMap)
{
    // Half a million hot pixels make a map of several megabytes, which takes long enough to write.
    TemporaryFolder folder;
    ImageRows dark = makeImage(2048, 1024, 0, 0, 0);
    // Every pixel at odd x and odd y is set bright: 1024 columns (x = 1 to 2047) times 512 rows (y
    // = 1 to 1023) gives 524288 hot pixels on black.
    for (int y = 1; y < dark.height(); y += 2)
        for (int x = 1; x < dark.width(); x += 2)
            setPixel(dark, x, y, 200, 200, 200);
    writeRgbTestJpeg(folder / "dark.jpg", dark);
    writeFileBytes(folder / "hot.map", "1|2|3|4|5\n");

    // The -n option names the map to create. hot.map already holds a map, which must survive the
    // stopped run unchanged.
    const pid_t pid = startFleckfix({"-v0", (folder / "dark.jpg").string(), "-n" + (folder / "hot.map").string()});
    EXPECT_TRUE(waitForUnfinishedOutput(folder.path(), {"dark.jpg", "hot.map"}));
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForEnd(pid).signal, SIGTERM);
    EXPECT_TRUE(folderHoldsOnly(folder.path(), {"dark.jpg", "hot.map"}));
    EXPECT_TRUE(readFileBytes(folder / "hot.map") == "1|2|3|4|5\n") << "the earlier map changed";
}

// Two cases, each run with -v7 and three passes. In the first, SIGHUP is set to SIG_IGN before
// exec and then sent once the temporary file appears. In the second, standard output is a pipe
// with no reader. In both, the engine must exit 0 rather than by a signal and leave only a whole
// out.jpg.
TEST(RunSignals, NeitherAnIgnoredHangupNorAClosedReportPipeStopsTheRepair)
{
    struct Case {
        const char* name;
        ChildSetup setup;
        int signalDuringTheRun;  // 0 for none
    };
    const std::vector<Case> cases = {
        {"hang-up that the parent ignores, as nohup does", {.ignoredSignal = SIGHUP}, SIGHUP},
        // Each message is written as it is printed, the first while the output is unfinished.
        {"report into a pipe that nobody reads", {.unreadStandardOutput = true}, 0},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        const pid_t pid = startFleckfix(
            {"-v7", "-p3", fixturePath("mobile_jolla.jpg").string(), (folder / "out.jpg").string()}, c.setup);
        if (c.signalDuringTheRun != 0) {
            // The folder starts empty, so any entry is the temporary output; the hang-up therefore
            // arrives during the run.
            EXPECT_TRUE(waitForUnfinishedOutput(folder.path(), {})) << c.name;
            kill(pid, c.signalDuringTheRun);
        }
        const Ending ending = waitForEnd(pid);
        EXPECT_EQ(ending.signal, 0) << c.name;
        EXPECT_EQ(ending.exitCode, 0) << c.name;
        EXPECT_TRUE(folderHoldsOnly(folder.path(), {"out.jpg"})) << c.name;
        EXPECT_TRUE(isWholeJpeg(readFileBytes(folder / "out.jpg"))) << c.name;
    }
}

// The size limit of 4096 makes writing the output fail. The engine must exit with 255 rather than
// die by a signal, log the write error and leave "precious" in place. Its standard error goes to a
// separate folder, so the log does not count as an entry of `folder`.
TEST(RunSignals, FileSizeLimitFailsTheWriteAndKeepsTheEarlierFile)
{
    TemporaryFolder folder;
    TemporaryFolder logs;
    writeFileBytes(folder / "out.jpg", "precious");
    const pid_t pid = startFleckfix({"-v0", fixturePath("mobile_jolla.jpg").string(), (folder / "out.jpg").string()},
                                    {.fileSizeLimit = 4096, .standardError = (logs / "errors").string()});
    const Ending ending = waitForEnd(pid);
    EXPECT_EQ(ending.signal, 0);
    EXPECT_EQ(ending.exitCode, kStatusMinusOne);
    EXPECT_THAT(readFileBytes(logs / "errors"), HasSubstr("Output file write error"));
    EXPECT_TRUE(folderHoldsOnly(folder.path(), {"out.jpg"}));
    EXPECT_EQ(readFileBytes(folder / "out.jpg"), "precious");
}

TEST(RunTimeStamps, OutputGetsTheTimesOfAReadOnlyInput)
{
    TemporaryFolder folder;
    const std::filesystem::path photo = folder / "camera.jpg";
    std::filesystem::copy_file(fixturePath("Canon_40D.jpg"), photo);
    // times[0] sets the access time and times[1] the modification time. Distinct seconds and
    // nanoseconds show that neither is swapped or rounded.
    struct timespec times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
    // The input can only be read. The test checks that the engine still copies its times with -e
    // and writes nothing to standard error.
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
    // The modification time is 1100000000 s plus 5 ns. After the repair in place, the new file at
    // the same path must report exactly these values.
    struct timespec times[2] = {{1000000000, 0}, {1100000000, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
    ASSERT_EQ(runFleckfix({"-v0", "-e", "-q90", photo.string(), photo.string()}).exitCode, 0);
    struct stat output;
    ASSERT_EQ(stat(photo.c_str(), &output), 0);
    EXPECT_EQ(output.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(output.st_mtim.tv_nsec, 5);
}

// An empty pixel map given with -r means no pixel is replaced. BMP output made with and without -i
// must then be identical byte for byte, so inverting and inverting back loses nothing on untouched
// pixels.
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
