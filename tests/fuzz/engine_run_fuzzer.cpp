// A whole engine run on a JPEG made of the input's bytes, with six option sets: automatic repair,
// Isolated Pixel Detection, a pixel map, BMP output, a quality save, and a map learned from the
// input taken twice. Every run ends with status 0 or -1 and leaves no unfinished output; a
// successful run leaves a whole output file, a failed one none, and a destination that existed
// before a failed run keeps its bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/engine_harness.h"
#include "maps/pixel_map.h"

namespace {

using namespace fuzzsupport;

// What a run writes: a repaired JPEG or BMP, or a map learned from the input taken twice.
enum class Output { Jpeg, Bmp, LearnedMap };

struct OptionSet {
    std::vector<std::string> switches;
    const char* output;
    Output kind;
    bool destinationExists;
};

bool isWhole(Output kind, const std::filesystem::path& output)
{
    switch (kind) {
    case Output::Jpeg: return decodesCleanly(output);
    case Output::Bmp: return isCompleteBmp(output);
    case Output::LearnedMap: return isLearnedMapFile(output.string());
    }
    return false;
}

const char* const kEarlierDestination = "an earlier file";

void checkRun(const OptionSet& set, int status)
{
    const std::filesystem::path output = scratchFolder() / set.output;
    require(status == 0 || status == -1, "the exit status is not 0 or -1");
    require(!holdsUnfinishedOutput(scratchFolder()), "an unfinished output file was left behind");
    if (status == 0) {
        require(isWhole(set.kind, output), "a successful run wrote an incomplete file");
    } else if (set.destinationExists) {
        require(readFile(output) == kEarlierDestination, "a failed run changed the destination");
    } else {
        require(!std::filesystem::exists(output), "a failed run left an output file");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path input = scratchFolder() / "in.jpg";
    const std::filesystem::path map = scratchFolder() / "map.txt";
    static const std::vector<OptionSet> sets = {
        {{"-v0"}, "automatic.jpg", Output::Jpeg, false},
        {{"-v0", "-g3"}, "isolated.jpg", Output::Jpeg, false},
        {{"-v0", "-r" + map.string()}, "mapped.jpg", Output::Jpeg, true},
        {{"-v0", "-o1"}, "picture.bmp", Output::Bmp, true},
        {{"-v0", "-q90"}, "quality.jpg", Output::Jpeg, false},
        {{"-v0"}, "learned.txt", Output::LearnedMap, true},
    };
    writeFile(input, data, size);
    writeFile(map, "10|10|12|12|3\n20|6|20|6|1\n5|30|40|31|2\n");

    for (const OptionSet& set : sets) {
        const std::filesystem::path output = scratchFolder() / set.output;
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
        if (set.destinationExists)
            writeFile(output, kEarlierDestination);
        std::vector<std::string> arguments = set.switches;
        // A map is learned from the input twice: a photograph that decodes is learned from whatever it holds.
        if (set.kind == Output::LearnedMap)
            arguments.insert(arguments.end(), {"-l" + output.string(), input.string(), input.string()});
        else
            arguments.insert(arguments.end(), {input.string(), output.string()});
        checkRun(set, runEngineInProcess(arguments));
    }
    return 0;
}
