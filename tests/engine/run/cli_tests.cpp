// The engine's command-line behaviour, through the built binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using namespace testsupport;

// The title line is the name after 32 spaces, and every help text starts with it.
const std::string kTitleLine = std::string(32, ' ') + "Fleckfix\n";
// A status of -1 seen through the 8-bit exit code.
constexpr int kStatusMinusOne = 255;

std::string photo(const char* name)
{
    return fixturePath(name).string();
}

TEST(EngineHelp, MainHelpWithoutArgumentsOrWithQuestionMark)
{
    // Help appears on an empty command line, on -? alone, and on -? among other switches. The
    // empty stderr shows that -unknown after -? is never reported.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"-?"}, {"-t20", "-?", "-unknown"}}) {
        const ProcessResult result = runFleckfix(arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_THAT(result.standardOutput, StartsWith(kTitleLine));
        EXPECT_THAT(result.standardOutput, HasSubstr("Usage: Fleckfix [switches] inputfile outputfile"));
        EXPECT_THAT(result.standardOutput, HasSubstr("Example: Fleckfix -t20 -d3 -f2 in.jpg out.jpg"));
        EXPECT_THAT(result.standardOutput, HasSubstr("Detection Options"));
        EXPECT_EQ(result.standardError, "") << "switches after the help are not read";
    }
}

TEST(EngineHelp, DescriptionsStartInColumn34)
{
    const std::string help = runFleckfix({"-?"}).standardOutput;
    const std::string line = "-gN  Detection Algorithm";
    const std::size_t at = help.find(line);
    ASSERT_NE(at, std::string::npos);
    // "-gN  Detection Algorithm" is padded with spaces to 33 characters, so its description starts
    // in the 34th character of the line, here beginning "0=Bor".
    EXPECT_EQ(help.substr(at, 33 + 5), line + std::string(33 - line.size(), ' ') + "0=Bor");
}

TEST(EngineHelp, AdvancedHelpWithTwoOrMoreQuestionMarks)
{
    for (const char* argument : {"-??", "-???"}) {
        const ProcessResult result = runFleckfix({argument});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_THAT(result.standardOutput, StartsWith(kTitleLine + "\nThese switches are for advanced users."));
        EXPECT_THAT(result.standardOutput, HasSubstr("-nMapFileName"));
        EXPECT_THAT(result.standardOutput, HasSubstr("-uN  Dark Frame opacity"));
    }
}

TEST(EngineHelp, VersionInAnyCase)
{
    for (const char* argument : {"-version", "-VERSION", "-Version"}) {
        // The trailing file argument is accepted alongside -version, and the version text is all
        // that is printed.
        const ProcessResult result = runFleckfix({argument, "in.jpg"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardOutput, "\nVersion 1.5\n");
    }
}

TEST(EngineHelp, LongHelpAndVersionShowTheSameTextsAsTheShortSwitches)
{
    const struct {
        const char* longForm;
        const char* shortForm;
    } pairs[] = {{"--help", "-?"}, {"--version", "-version"}};
    for (const auto& pair : pairs) {
        // The long forms must give the same stdout as the short forms alone, even with a switch
        // before them and a file after them.
        const ProcessResult longResult = runFleckfix({"-t20", pair.longForm, "in.jpg"});
        EXPECT_EQ(longResult.exitCode, 0) << pair.longForm;
        EXPECT_EQ(longResult.standardOutput, runFleckfix({pair.shortForm}).standardOutput) << pair.longForm;
        EXPECT_EQ(longResult.standardError, "") << pair.longForm;
    }
}

TEST(EngineCommandLine, OtherLongSwitchesStayUnknown)
{
    TemporaryFolder folder;
    // Only the exact spellings --help and --version are recognised. Every other long switch gets
    // an "unknown option" line, in order, and the run still writes its output.
    const ProcessResult result = runFleckfix(
        {"--HELP", "--versions", "--verbose", "-v0", photo("Canon_40D.jpg"), (folder / "out.jpg").string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "unknown option --HELP\nunknown option --versions\nunknown option --verbose\n");
    EXPECT_TRUE(std::filesystem::exists(folder / "out.jpg"));
}

TEST(EngineCommandLine, RefusesConflictingCombinations)
{
    struct Conflict {
        std::vector<std::string> arguments;
        std::string message;
    };
    // None of these files exist, and the missing-input test shows that such runs end with status
    // 1. So each of these refusals must happen before the input is opened.
    const std::vector<Conflict> conflicts = {
        {{"-kdark.jpg", "-rmap.txt", "in.jpg", "out.jpg"},
         "You cannot use a map file and a dark frame image at the same time!\n"},
        {{"-a5", "in.jpg", "out.jpg"},
         "You cannot perform a dark frame subtraction unless you specify a dark-frame file!\n"},
        {{"-a4", "in.jpg", "out.jpg"},
         "You cannot use Border 4 Point correction without a map file or dark-frame file!\n"},
        {{"-a4", "-nmap.txt", "dark.jpg"},
         "You cannot use Border 4 Point correction without a map file or dark-frame file!\n"},
        {{"-g3", "-g0", "in.jpg", "out.jpg"},
         "Isolated Pixel Detection (-g3) cannot be combined with a second detection algorithm!\n"},
        {{"-g1", "-g3", "in.jpg", "out.jpg"},
         "Isolated Pixel Detection (-g3) cannot be combined with a second detection algorithm!\n"},
        {{"-llearned.txt", "-rmap.txt", "a.jpg", "b.jpg"}, "You cannot learn a map file together with -n, -r or -k!\n"},
        {{"-llearned.txt", "-kdark.jpg", "a.jpg", "b.jpg"},
         "You cannot learn a map file together with -n, -r or -k!\n"},
        {{"-nmap.txt", "-llearned.txt", "a.jpg", "b.jpg"}, "You cannot learn a map file together with -n, -r or -k!\n"},
        {{"-o2", "-q90", "in.jpg", "out.jpg"},
         "You cannot set a JPEG quality with the block-exact JPEG save (-o2): it keeps the input's quantisation "
         "tables!\n"},
    };
    for (const Conflict& conflict : conflicts) {
        const ProcessResult result = runFleckfix(conflict.arguments);
        EXPECT_EQ(result.exitCode, kStatusMinusOne);
        // Every refusal is wrapped as two newlines, "Error: ", the message, then two more
        // newlines.
        EXPECT_EQ(result.standardError, "\n\nError: " + conflict.message + "\n\n");
    }
}

TEST(EngineCommandLine, ReportsUnknownSwitchesAndSurplusFilesAndGoesOn)
{
    TemporaryFolder folder;
    const ProcessResult result =
        runFleckfix({"-z", "-", "-v0", photo("Canon_40D.jpg"), (folder / "out.jpg").string(), "extra.jpg"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "unknown option -z\nunknown option -\nunknown argument extra.jpg\n");
    EXPECT_TRUE(std::filesystem::exists(folder / "out.jpg"));
}

TEST(EngineCommandLine, OpacityResetIsReportedWhateverTheVerbosity)
{
    // Printed even at -v0, and before the missing input ends the run.
    const ProcessResult result = runFleckfix({"-v0", "-u150", "missing.jpg", "out.jpg"});
    EXPECT_EQ(result.standardOutput, "resetting dark-frame opacity to 100%\n");
}

TEST(EngineFiles, MissingInputEndsWithStatusOneAndCreatesNothing)
{
    TemporaryFolder folder;
    const ProcessResult result = runFleckfix({(folder / "missing.jpg").string(), (folder / "out.jpg").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError, "Error - can't open input file " + (folder / "missing.jpg").string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.jpg"));
}

TEST(EngineFiles, UnwritableDestinationEndsWithStatusOne)
{
    TemporaryFolder folder;
    // The two destinations are a file in a folder that does not exist and the temporary folder
    // itself.
    for (const std::filesystem::path& destination : {folder / "no-such-folder" / "out.jpg", folder.path()}) {
        const ProcessResult result = runFleckfix({photo("Canon_40D.jpg"), destination.string()});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardError, "can't open output file " + destination.string() + "\n");
        // Empty stdout shows the destination is tried before anything else is printed.
        EXPECT_EQ(result.standardOutput, "") << "nothing is decoded";
    }
}

TEST(EngineFiles, LongFileNamesAreAccepted)
{
    TemporaryFolder folder;
    const std::string longName = std::string(200, 'n') + ".jpg";
    std::filesystem::path deep = folder.path();
    // Three nested 200-character folders plus a 204-character name give a path of over 800 bytes.
    for (int i = 0; i < 3; ++i)
        deep /= std::string(200, 'd');
    std::filesystem::create_directories(deep);
    const ProcessResult result = runFleckfix({"-v1", photo("Canon_40D.jpg"), (deep / longName).string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(deep / longName));
    EXPECT_THAT(result.standardOutput, HasSubstr("\nOutput: " + (deep / longName).string() + "\n"));
}

TEST(EngineFiles, NamesUpToTheNameLimitAreAccepted)
{
    // The unfinished output's name is longer than the output's, so it is shortened to fit.
    TemporaryFolder folder;
    for (const std::size_t length : {238, 239, 255}) {
        // The final path component is 238, 239 or 255 bytes long including ".jpg"; 255 bytes is
        // the usual per-name limit on Linux file systems.
        const std::filesystem::path output = folder / (std::string(length - 4, 'n') + ".jpg");
        const ProcessResult result = runFleckfix({"-v0", photo("Canon_40D.jpg"), output.string()});
        EXPECT_EQ(result.exitCode, 0) << length << " bytes: " << result.standardError;
        EXPECT_TRUE(std::filesystem::exists(output)) << length << " bytes";
    }
}

TEST(EngineFiles, FolderGivenAsAFileCannotBeOpened)
{
    TemporaryFolder folder;
    const std::string named = folder.path().string();
    const std::string output = (folder / "out.jpg").string();
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    // A folder as the input or the dark frame gives the input-file error with status 1. A folder
    // as the map gives status 255. In all three cases nothing is left in the folder.
    const std::vector<Case> cases = {
        {{named, output}, 1, "Error - can't open input file " + named + "\n"},
        {{"-k" + named, photo("Canon_40D.jpg"), output}, 1, "Error - can't open input file " + named + "\n"},
        {{"-r" + named, photo("Canon_40D.jpg"), output},
         kStatusMinusOne,
         "\n\nError: Map file could not be opened\n\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // -v0 goes first so that stderr holds only the error message.
        arguments.insert(arguments.begin(), "-v0");
        const ProcessResult result = runFleckfix(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.front();
        EXPECT_EQ(result.standardError, c.message);
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << c.arguments.front();
    }
}

TEST(EngineFiles, PipeGivenAsTheOutputOrTheMapGetsWhatAFileWould)
{
    TemporaryFolder folder;
    TemporaryFolder files;
    using Run = std::function<std::vector<std::string>(const std::string& destination)>;
    // Covers each kind of output the engine writes: JPEG, BMP, block-exact JPEG, a created map
    // (-n) and a learned map (-l).
    const std::vector<std::pair<const char*, Run>> runs = {
        {"JPEG",
         [](const std::string& to) {
             return std::vector<std::string>{"-v0", photo("Canon_40D.jpg"), to};
         }},
        {"BMP",
         [](const std::string& to) {
             return std::vector<std::string>{"-v0", "-o1", photo("Canon_40D.jpg"), to};
         }},
        {"block-exact JPEG",
         [](const std::string& to) {
             return std::vector<std::string>{"-v0", "-o2", photo("Canon_40D.jpg"), to};
         }},
        {"map",
         [](const std::string& to) {
             return std::vector<std::string>{"-v0", "-t200", photo("Canon_40D.jpg"), "-n" + to};
         }},
        {"learned map",
         [](const std::string& to) {
             return std::vector<std::string>{"-v0", "-l" + to, photo("gps_DSCN0010.jpg"),
                                             photo("exif-org_canon-ixus.jpg")};
         }},
    };
    for (const auto& [what, run] : runs) {
        NamedPipe pipe(folder / "pipe");
        EXPECT_EQ(runFleckfix(run((folder / "pipe").string())).exitCode, 0) << what;
        ASSERT_EQ(runFleckfix(run((files / "file").string())).exitCode, 0) << what;
        // The pipe must receive the same bytes the file gets. Afterwards the pipe is still a fifo
        // and is the only entry in its folder, so no other file was made beside it.
        EXPECT_EQ(pipe.received(), readFileBytes(files / "file")) << what;
        EXPECT_TRUE(std::filesystem::is_fifo(folder / "pipe")) << what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << what << ": nothing else";
        // Removed after each run so that the next run's NamedPipe starts fresh.
        std::filesystem::remove(folder / "pipe");
    }
}

TEST(EngineReports, SettingsReportOfADefaultRun)
{
    TemporaryFolder folder;
    const std::string output = (folder / "out.jpg").string();
    const ProcessResult result = runFleckfix({"-v1", photo("Canon_40D.jpg"), output});
    ASSERT_EQ(result.exitCode, 0);
    // The whole settings block at -v1 for a default run, up to the first pass header.
    const std::string expectedReport = "\n\nInput: " + photo("Canon_40D.jpg") + "\nOutput: " + output +
                                       "\nWidth x Height: 100 x 68\nCopy Markers: 2\n"
                                       "\n\nUsing 'lossless' JPEG save function"
                                       "\nDetection Algorithm: Neighbor Detection"
                                       "\nHot Pixel Detection Threshold: 10"
                                       "\nHot Pixel Detection Radius: 2\n"
                                       "\nInterpolation Algorithm: Neighbor Median"
                                       "\nHot Pixel Fix Radius: 3\n"
                                       "\nNumber of passes: 1\n"
                                       "\nHalo Threshold: 25\nVery Hot Pixel Threshold: 60"
                                       "\nHalo Fix Radius: 2\n"
                                       "\n\nPass #1:";
    EXPECT_THAT(result.standardOutput, StartsWith(expectedReport));
}

TEST(EngineReports, SettingsReportNamesIsolatedPixelDetection)
{
    TemporaryFolder folder;
    const ProcessResult result = runFleckfix({"-v1", "-g3", photo("Canon_40D.jpg"), (folder / "out.jpg").string()});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_THAT(result.standardOutput, HasSubstr("\nDetection Algorithm: Isolated Pixel Detection"
                                                 "\nHot Pixel Detection Threshold: 10 (least rise: 9)"));
}

TEST(EngineReports, ColourConversionLineFollowsTheSaveMode)
{
    TemporaryFolder folder;
    for (const char* conversion : {"-y", "-o1"}) {
        // Both -y and -o1 print the conversion line; a default run must not, and -q75 prints its
        // quality instead.
        const ProcessResult result = runFleckfix({"-v1", conversion, photo("Canon_40D.jpg"), (folder / "o").string()});
        EXPECT_THAT(result.standardOutput,
                    HasSubstr("\n\nUsing 'lossless' JPEG save function\nColor space conversion from 3 to 2\n"));
    }
    const ProcessResult kept = runFleckfix({"-v1", photo("Canon_40D.jpg"), (folder / "o").string()});
    EXPECT_THAT(kept.standardOutput, Not(HasSubstr("Color space conversion")));
    const ProcessResult quality = runFleckfix({"-v1", "-q75", photo("Canon_40D.jpg"), (folder / "o").string()});
    EXPECT_THAT(quality.standardOutput, HasSubstr("\n\nJPEG quality: 75\n"));
}

int countOf(const std::string& text, const std::string& part)
{
    int count = 0;
    // The search restarts one character after each match, so overlapping occurrences are counted.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(EngineReports, StatisticsHaveALineBlockPerPass)
{
    TemporaryFolder folder;
    const std::string output = (folder / "out.jpg").string();
    struct Expectation {
        std::vector<std::string> switches;
        int passes;
        int linesPerPass;
    };
    // A default run prints 4 tab-indented lines per pass. Two detections add a fifth, the line
    // about second-detection rejections.
    const std::vector<Expectation> expectations = {
        {{}, 1, 4},
        {{"-g1", "-g0"}, 1, 5},
        {{"-p3"}, 3, 4},
    };
    for (const Expectation& expectation : expectations) {
        std::vector<std::string> arguments = expectation.switches;
        arguments.insert(arguments.end(), {"-v1", photo("Canon_40D.jpg"), output});
        const std::string out = runFleckfix(arguments).standardOutput;
        EXPECT_EQ(countOf(out, "\nPass #"), expectation.passes);
        EXPECT_EQ(countOf(out, "\n\t"), expectation.passes * expectation.linesPerPass);
        EXPECT_EQ(countOf(out, "potentially hot pixels rejected using second detection"),
                  expectation.linesPerPass == 5 ? expectation.passes : 0);
    }
}

TEST(EngineReports, EachVerbosityLevelPrintsOnlyItsMessages)
{
    TemporaryFolder folder;
    const std::string output = (folder / "out.jpg").string();
    // 640 x 480: columns 100 to 600 of both sweeps print progress.
    const std::string input = photo("exif-org_canon-ixus.jpg");

    // -v0 prints nothing on stdout, and -v2 prints the step messages alone.
    EXPECT_EQ(runFleckfix({"-v0", input, output}).standardOutput, "");
    EXPECT_EQ(runFleckfix({"-v2", input, output}).standardOutput,
              "\n\nLoading input file...\nProcessing hot pixels...Pass #1\nRemoving halos...Pass #1"
              "\n\nSaving output file...");

    const std::string progress = runFleckfix({"-v4", input, output}).standardOutput;
    // 100 * x * (480 - 4) / (640 * 480) for x = 100..600, in both sweeps.
    std::string expected;
    // For x = 100 this gives 100 * 100 * 476 / 307200 = 15 after integer division, and for x = 600
    // it gives 92; both sweeps print the same six lines.
    for (int sweep = 0; sweep < 2; ++sweep)
        for (int x = 100; x <= 600; x += 100)
            expected += "\n" + std::to_string(100 * x * 476 / (640 * 480)).append(" percent complete");
    EXPECT_EQ(progress, expected);

    // -v1 shows the reports but neither step messages nor progress.
    const std::string reports = runFleckfix({"-v1", input, output}).standardOutput;
    EXPECT_THAT(reports, HasSubstr("Input: "));
    EXPECT_THAT(reports, HasSubstr("Pass #1:"));
    EXPECT_THAT(reports, Not(HasSubstr("Loading input file")));
    EXPECT_THAT(reports, Not(HasSubstr("percent complete")));
}

}  // namespace
