/*
 * Tests that run command-line arguments through parseCommandLine, clampOptions and deriveOptions,
 * in that order, and check the settled EngineOptions fields. The settle helper builds a real argv,
 * runs the three calls with both output streams captured and thrown away, and returns the options.
 * Most switch cases sit in one table of SettledValue rows. Each row picks its field through a
 * lambda and gets a fresh settle call, so no row sees another's options. The other tests cover
 * defaults, positional file names, learning mode, slash-prefixed arguments, and the values derived
 * from the output and dark-frame choices.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "run/command_line.h"

namespace {

// Parses, clamps and derives as the engine's entry does.
EngineOptions settle(std::vector<std::string> arguments)
{
    // The program name fills argv[0], so the first test argument sits at index 1, as on a real
    // command line.
    arguments.insert(arguments.begin(), "fleckfix");
    // The pointers point into the strings of `arguments`, which live until settle returns and so
    // outlast every call below.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    EngineOptions options;
    // Clamping and deriving may print reset messages, and the switches may print too; capturing
    // both streams keeps test output quiet, and the text is discarded at the end.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // Parsing alone does not clamp, so the three calls follow the entry's order to give the values
    // a real run would use.
    parseCommandLine(static_cast<int>(argv.size()), argv.data(), options);
    clampOptions(options);
    deriveOptions(options);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return options;
}

// One table row: the arguments, a getter that reads one field as an int, the expected value, and a
// label printed on failure.
struct SettledValue {
    std::vector<std::string> arguments;
    std::function<int(const EngineOptions&)> field;
    int expected;
    const char* what;
};

// Each row is settled on its own, so a reset or a later switch in one row cannot affect another.
TEST(CommandLine, SettlesEachSwitchToItsValueOrItsReset)
{
    const std::vector<SettledValue> cases = {
        {{"-t20"}, [](auto& o) { return o.hotThreshold; }, 20, "threshold read directly after the letter"},
        {{"-T20"}, [](auto& o) { return o.hotThreshold; }, 20, "letters in either case"},
        {{"-t"}, [](auto& o) { return o.hotThreshold; }, 0, "a value without digits reads 0"},
        {{"-t-1"}, [](auto& o) { return o.hotThreshold; }, -1, "a hot threshold of -1 stays"},
        {{"-t256"}, [](auto& o) { return o.hotThreshold; }, 10, "256 resets to 10"},
        {{"-t-2"}, [](auto& o) { return o.hotThreshold; }, 10, "-2 resets to 10"},
        {{"-t 7x"}, [](auto& o) { return o.hotThreshold; }, 7, "leading blanks are skipped, digits end at a non-digit"},
        {{"-s0"}, [](auto& o) { return o.haloThreshold; }, 25, "a halo threshold of 0 resets to 25"},
        {{"-x300"}, [](auto& o) { return o.veryHotThreshold; }, 60, "a very-hot threshold of 300 resets to 60"},
        {{"-v8"}, [](auto& o) { return o.verbosity; }, 1, "verbosity 8 resets to 1, not 3"},
        {{"-v-1"}, [](auto& o) { return o.verbosity; }, 1, "verbosity -1 resets to 1"},
        {{"-versions"}, [](auto& o) { return o.verbosity; }, 0, "a longer word is verbosity 0"},
        {{"-c3"}, [](auto& o) { return o.copyMarkers; }, 2, "marker copying 3 resets to 2"},
        {{"-c-1"}, [](auto& o) { return o.copyMarkers; }, 2, "marker copying -1 resets to 2"},
        {{"-q101"}, [](auto& o) { return o.quality; }, 0, "quality 101 resets to 0"},
        {{"-q-5"}, [](auto& o) { return o.quality; }, 0, "quality -5 resets to 0"},
        {{"-p11"}, [](auto& o) { return o.numberOfPasses; }, 1, "11 passes reset to 1"},
        {{"-p5", "-rmap.txt"}, [](auto& o) { return o.numberOfPasses; }, 1, "a map file runs one pass"},
        {{"-p5", "-kdark.jpg"}, [](auto& o) { return o.numberOfPasses; }, 1, "a dark frame runs one pass"},
        {{"-a6"}, [](auto& o) { return o.interpolationAlgorithm; }, 3, "interpolation 6 resets to 3"},
        {{"-g2"}, [](auto& o) { return o.detectionAlgorithm1; }, 1, "a single -g2 gives primary 1"},
        {{"-d0"}, [](auto& o) { return o.detectionRadius; }, 2, "radius 0 resets to 2"},
        {{"-f11"}, [](auto& o) { return o.fixRadius; }, 3, "fix radius 11 resets to 3"},
        {{"-h0"}, [](auto& o) { return o.haloFixRadius; }, 2, "halo fix radius 0 resets to 2"},
        {{"-m2"}, [](auto& o) { return o.correctionMode; }, 0, "correction mode 2 resets to 0"},
        {{"-o2"}, [](auto& o) { return o.outputFormat; }, 2, "output format 2 is the block-exact JPEG"},
        {{"-o3"}, [](auto& o) { return o.outputFormat; }, 0, "output format 3 resets to 0"},
        {{"-g1", "-g1"}, [](auto& o) { return o.detectionCount; }, 1, "a repeated -g leaves one algorithm"},
        {{"-g0", "-g1", "-g2"},
         [](auto& o) { return o.detectionAlgorithm1 * 10 + o.detectionAlgorithm2; },
         2,
         "0, 1, 2 ends with primary 0 and secondary 2"},
        {{"-g1", "-g7"}, [](auto& o) { return o.detectionAlgorithm2; }, 0, "a secondary out of range resets to 0"},
        {{"-g3"}, [](auto& o) { return o.detectionAlgorithm1; }, 3, "-g3 gives Isolated Pixel Detection"},
        {{"-g1", "-g3"}, [](auto& o) { return o.detectionAlgorithm2; }, 3, "a secondary 3 stays 3, to be refused"},
    };
    // The row's label is streamed into the failure message, so a failing case names itself.
    for (const SettledValue& c : cases)
        EXPECT_EQ(c.field(settle(c.arguments)), c.expected) << c.what;
}

TEST(CommandLine, DefaultsWithoutSwitches)
{
    const EngineOptions options = settle({"in.jpg", "out.jpg"});
    EXPECT_EQ(options.inputFile, "in.jpg");
    EXPECT_EQ(options.outputFile, "out.jpg");
    EXPECT_EQ(options.detectionAlgorithm1, 1);
    // The count stays 0 even though the primary algorithm defaults to 1, so the count reflects
    // only -g switches actually given.
    EXPECT_EQ(options.detectionCount, 0);
    EXPECT_EQ(options.hotThreshold, 10);
    EXPECT_EQ(options.haloThreshold, 25);
    EXPECT_EQ(options.veryHotThreshold, 60);
    EXPECT_EQ(options.detectionRadius, 2);
    EXPECT_EQ(options.fixRadius, 3);
    EXPECT_EQ(options.haloFixRadius, 2);
    EXPECT_EQ(options.interpolationAlgorithm, 3);
    EXPECT_EQ(options.numberOfPasses, 1);
    EXPECT_EQ(options.verbosity, 3);
    EXPECT_EQ(options.copyMarkers, 2);
    EXPECT_TRUE(options.keepColorSpace);
    EXPECT_FALSE(options.fancyUpsampling);
    EXPECT_FLOAT_EQ(options.darkFrameOpacity, 1.0f);
}

// A bare "-t" reads 0 and does not take the next argument, so "20" becomes the input file and
// "in.jpg" the output file.
TEST(CommandLine, PositionalArgumentsAndNamedFilesOverwriteInOrder)
{
    EngineOptions options = settle({"-t", "20", "in.jpg", "out.jpg"});
    EXPECT_EQ(options.hotThreshold, 0);
    EXPECT_EQ(options.inputFile, "20");
    EXPECT_EQ(options.outputFile, "in.jpg");

    // -n sets the map file and also overwrites the output file already taken from the positional
    // argument.
    options = settle({"dark.jpg", "-nmap.txt"});
    EXPECT_TRUE(options.createMap);
    EXPECT_EQ(options.pixelMapFile, "map.txt");
    EXPECT_EQ(options.outputFile, "map.txt");

    // Positional arguments after -n overwrite the output again: "a.jpg" goes to input and "b.jpg"
    // replaces "map.txt" as output, while the map file keeps its name.
    options = settle({"-nmap.txt", "a.jpg", "b.jpg"});
    EXPECT_EQ(options.outputFile, "b.jpg");
    EXPECT_EQ(options.pixelMapFile, "map.txt");
}

TEST(CommandLine, LearningTakesEveryFileNameAsAPhotographWhereverTheSwitchStands)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-llearned.txt", "a.jpg", "b.jpg", "c.jpg"},
          std::vector<std::string>{"a.jpg", "b.jpg", "-t20", "c.jpg", "-Llearned.txt"}}) {
        const EngineOptions options = settle(arguments);
        EXPECT_TRUE(options.learnMap);
        EXPECT_EQ(options.learnedMapFile, "learned.txt");
        EXPECT_EQ(options.learningPhotos, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
        EXPECT_FALSE(options.usePixelMapFile);
        EXPECT_TRUE(options.pixelMapFile.empty());
    }
    // Without -l, positional names fill input and output and none become learning photos.
    EXPECT_TRUE(settle({"a.jpg", "b.jpg", "c.jpg"}).learningPhotos.empty());
}

TEST(CommandLine, LeadingSlashIsAPathOutsideWindows)
{
#ifndef _WIN32
    // Off Windows, "/t20" is the second positional argument and becomes the output file, so the
    // threshold keeps its default of 10.
    const EngineOptions options = settle({"/home/a.jpg", "/t20"});
    EXPECT_EQ(options.inputFile, "/home/a.jpg");
    EXPECT_EQ(options.outputFile, "/t20");
    EXPECT_EQ(options.hotThreshold, 10);
#else
    EXPECT_EQ(settle({"/t20"}).hotThreshold, 20);
#endif
}

TEST(CommandLine, DarkFrameSubtractionStaysOnOnceChosen)
{
    // Dark-frame subtraction, once set by -a5, stays on after a later -a3 replaces the
    // interpolation value; a dark frame also turns off keepColorSpace.
    const EngineOptions options = settle({"-a5", "-a3", "-kdark.jpg"});
    EXPECT_TRUE(options.darkFrameSubtraction);
    EXPECT_EQ(options.interpolationAlgorithm, 3);
    EXPECT_FALSE(options.keepColorSpace);
}

TEST(CommandLine, DerivesColourSpaceAndUpsamplingFromOutput)
{
    EngineOptions options = settle({"-o1"});
    EXPECT_FALSE(options.keepColorSpace);
    EXPECT_TRUE(options.fancyUpsampling);

    options = settle({"-q90"});
    EXPECT_TRUE(options.keepColorSpace);
    EXPECT_TRUE(options.fancyUpsampling);

    // -y on its own turns keepColorSpace off.
    EXPECT_FALSE(settle({"-y"}).keepColorSpace);
}

TEST(CommandLine, OpacityIsAFractionInSinglePrecision)
{
    // The expected value repeats the computation, 70 * 0.01 in double then narrowed to float, so
    // an exact comparison holds.
    EXPECT_EQ(settle({"-u70"}).darkFrameOpacity, static_cast<float>(70 * 0.01));
    EXPECT_EQ(settle({"-u0"}).darkFrameOpacity, 0.0f);
    EXPECT_EQ(settle({"-u150"}).darkFrameOpacity, 1.0f);
    EXPECT_EQ(settle({"-u-5"}).darkFrameOpacity, 1.0f);
}

// This test skips clampOptions and captures only around deriveOptions, so the compared text comes
// from deriveOptions alone. The not-a-number, infinite, overflowing and just-over-100 inputs must
// each print the reset message and give 1.0.
TEST(CommandLine, OpacityThatIsNoNumberInRangeIsResetTo100Percent)
{
    for (const char* opacity : {"-unan", "-u-nan", "-uNAN(1)", "-uinf", "-u-inf", "-u1e40", "-u1e400", "-u100.01"}) {
        std::string program = "fleckfix";
        std::string argument = opacity;
        char* argv[] = {program.data(), argument.data()};
        EngineOptions options;
        parseCommandLine(2, argv, options);
        testing::internal::CaptureStdout();
        deriveOptions(options);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "resetting dark-frame opacity to 100%\n") << opacity;
        EXPECT_EQ(options.darkFrameOpacity, 1.0f) << opacity;
    }
}

}  // namespace
