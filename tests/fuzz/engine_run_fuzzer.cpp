// A whole engine run on a JPEG made of the input's bytes, with five option sets: automatic repair,
// Isolated Pixel Detection, a pixel map, BMP output and a quality save; and a map learned from the
// input taken twice. Every run ends with status 0 or -1 and leaves no unfinished output; a
// successful run leaves a whole output file (a learned map), a failed one none, and a destination
// that existed before a failed run keeps its bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/engine_harness.h"
#include "maps/pixel_map.h"

namespace {

using namespace fuzzsupport;

struct OptionSet {
    std::vector<std::string> switches;
    const char* output;
    bool bmp;
    bool destinationExists;
};

const char* const kEarlierDestination = "an earlier file";

void checkRun(const OptionSet& set, int status)
{
    const std::filesystem::path output = scratchFolder() / set.output;
    require(status == 0 || status == -1, "the exit status is not 0 or -1");
    require(!holdsUnfinishedOutput(scratchFolder()), "an unfinished output file was left behind");
    if (status == 0) {
        require(set.bmp ? isCompleteBmp(output) : decodesCleanly(output), "a successful run wrote an incomplete file");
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
        {{"-v0"}, "automatic.jpg", false, false},
        {{"-v0", "-g3"}, "isolated.jpg", false, false},
        {{"-v0", "-r" + map.string()}, "mapped.jpg", false, true},
        {{"-v0", "-o1"}, "picture.bmp", true, true},
        {{"-v0", "-q90"}, "quality.jpg", false, false},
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
        arguments.push_back(input.string());
        arguments.push_back(output.string());
        checkRun(set, runEngineInProcess(arguments));
    }

    // The input twice: a photograph that decodes is learned from whatever it holds.
    const std::filesystem::path learned = scratchFolder() / "learned.txt";
    writeFile(learned, kEarlierDestination);
    const int status = runEngineInProcess({"-v0", "-l" + learned.string(), input.string(), input.string()});
    require(status == 0 || status == -1, "learning ended with a status that is not 0 or -1");
    require(!holdsUnfinishedOutput(scratchFolder()), "learning left an unfinished map behind");
    require(status == 0 ? isLearnedMapFile(learned.string()) : readFile(learned) == kEarlierDestination,
            status == 0 ? "learning succeeded without a whole learned map" : "a failed learning changed the map");
    return 0;
}
