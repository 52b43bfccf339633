// The engine's command line: argument vectors made from the input's bytes (split at zero bytes), run
// inside a folder that holds a photograph, a dark frame and a pixel map. Whatever the arguments, the
// run ends with status 0, 1 or -1 and leaves no unfinished output behind; a failed run changes no
// file, and a successful one leaves only whole JPEG, BMP or pixel map files.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/engine_harness.h"

namespace {

using namespace fuzzsupport;

constexpr std::size_t kMaximumArguments = 24;

const FolderContents& startingFiles()
{
    static const FolderContents files = {
        {"in.jpg", smallPhotographJpeg()},
        {"dark.jpg", smallDarkFrameJpeg()},
        {"map.txt", "# Pixel Map File\n20|15|20|15|3\n30|25|31|25|2\n"},
    };
    return files;
}

void resetFolder()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(scratchFolder()))
        std::filesystem::remove_all(entry.path(), ignored);
    for (const auto& [name, bytes] : startingFiles())
        writeFile(scratchFolder() / name, bytes);
}

// Slashes could name files outside the scratch folder, so every name stays inside it.
std::vector<std::string> argumentsFrom(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size && arguments.size() <= kMaximumArguments; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0')
            arguments.emplace_back();
        else
            arguments.back().push_back(c == '/' ? '_' : c);
    }
    if (arguments.size() > kMaximumArguments)
        arguments.pop_back();
    return arguments;
}

bool isWholeOutput(const std::filesystem::path& file, const std::string& bytes)
{
    if (bytes.rfind("# Pixel Map File\n", 0) == 0)
        return true;
    if (bytes.rfind("BM", 0) == 0)
        return isCompleteBmp(file);
    return decodesCleanly(file);
}

// The engine finds its files in the scratch folder; the fuzzer, which reads its corpus by relative
// paths between runs, gets its own working folder back.
int runInScratchFolder(const std::vector<std::string>& arguments)
{
    const int home = open(".", O_RDONLY | O_DIRECTORY);
    require(home >= 0 && chdir(scratchFolder().c_str()) == 0, "cannot enter the scratch folder");
    const int status = runEngineInProcess(arguments);
    require(fchdir(home) == 0, "cannot return to the working folder");
    close(home);
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A name of that form could be an output the run finished or one it left unfinished.
    if (std::string_view(reinterpret_cast<const char*>(data), size).find(".fleckfix-") != std::string_view::npos)
        return 0;
    resetFolder();
    const int status = runInScratchFolder(argumentsFrom(data, size));
    require(status == 0 || status == 1 || status == -1, "the exit status is not 0, 1 or -1");
    require(!holdsUnfinishedOutput(scratchFolder()), "an unfinished output file was left behind");

    const FolderContents after = folderContents(scratchFolder());
    if (status != 0) {
        require(after == startingFiles(), "a failed run changed, added or removed a file");
        return 0;
    }
    for (const auto& [name, bytes] : after) {
        const auto before = startingFiles().find(name);
        if (before == startingFiles().end() || before->second != bytes)
            require(isWholeOutput(scratchFolder() / name, bytes), "a successful run left an incomplete file");
    }
    return 0;
}
