// The engine's entry in the calling process: every way out returns its status to the caller, and
// an error in mid-run leaves no unfinished output behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/entry.h"
#include "support/test_support.h"

namespace {

// What one in-process run returns: its status and the text it wrote to each stream.
struct EntryResult {
    int status = 0;
    std::string standardOutput;
    std::string standardError;
};

EntryResult runEntry(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "fleckfix");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // argv ends with a null pointer as a real main receives it; argc is taken from `arguments`,
    // which does not count that null.
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EntryResult result;
    // The entry runs in this process, so each way out has to return a status rather than end the
    // process.
    result.status = fleckfixMain(static_cast<int>(arguments.size()), argv.data());
    result.standardOutput = testing::internal::GetCapturedStdout();
    result.standardError = testing::internal::GetCapturedStderr();
    return result;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(EngineEntry, EveryWayOutReturnsItsStatusAndPrintsItsMessageOnce)
{
    testsupport::TemporaryFolder folder;
    const std::string input = testsupport::fixturePath("Canon_40D.jpg").string();
    const std::string output = (folder / "out.jpg").string();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string standardError;
    };
    // Option errors such as -a4 without a map or dark frame, or a missing map file, return -1. An
    // unopenable dark-frame file returns 1 with its own message.
    const std::vector<Case> cases = {
        {{"-version"}, 0, ""},
        {{"-a4", input, output},
         -1,
         "\n\nError: You cannot use Border 4 Point correction without a map file or dark-frame file!\n\n\n"},
        {{"-rmissing.txt", input, output}, -1, "\n\nError: Map file could not be opened\n\n"},
        {{"-k" + (folder / "missing.jpg").string(), input, output},
         1,
         "Error - can't open input file " + (folder / "missing.jpg").string() + "\n"},
    };
    for (const Case& run : cases) {
        const EntryResult result = runEntry(run.arguments);
        // The first argument tags each failure so the case can be identified.
        EXPECT_EQ(result.status, run.status) << run.arguments[0];
        EXPECT_EQ(result.standardError, run.standardError) << run.arguments[0];
    }
    EXPECT_EQ(runEntry({"-version"}).standardOutput, "\nVersion " FLECKFIX_VERSION "\n");
    // None of the runs may leave a file in the folder, whether finished or partly written.
    EXPECT_TRUE(namesIn(folder.path()).empty()) << "no output, finished or not";
}

TEST(EngineEntry, ErrorAfterTheOutputWasStartedRemovesTheUnfinishedFileAndKeepsTheOldOne)
{
    testsupport::TemporaryFolder folder;
    const std::filesystem::path output = folder / "out.jpg";
    // An earlier output must survive a failed run unchanged.
    testsupport::writeFileBytes(output, "earlier output");
    // A dark frame of another size is found out only after the output file has been opened.
    const EntryResult result = runEntry({"-a5", "-k" + testsupport::fixturePath("Nikon_D70.jpg").string(),
                                         testsupport::fixturePath("Canon_40D.jpg").string(), output.string()});

    EXPECT_EQ(result.status, -1);
    EXPECT_NE(result.standardError.find("\n\nError: Cannot perform dark frame correction"), std::string::npos);
    // Only out.jpg remains, so any unfinished file the run created has been removed.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"out.jpg"});
    EXPECT_EQ(testsupport::readFileBytes(output), "earlier output");
}

}  // namespace
