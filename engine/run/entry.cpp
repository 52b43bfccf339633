/*
 * Settles the options in a fixed order (parse, clamp, derive, check), then runs one mode: map
 * learning, map creation or repair. An EngineExit thrown from any of these, such as help's,
 * becomes the returned status through reportEngineExit.
 */
#include "run/entry.h"

#include "common/engine_exit.h"
#include "common/engine_options.h"
#include "common/messages.h"
#include "imagefiles/output_file.h"
#include "maps/map_creation.h"
#include "maps/map_learning.h"
#include "run/command_line.h"
#include "run/run_repair.h"

namespace {

int runEngine(int argc, char** argv)
{
    installOutputSignalHandling();
    if (argc < 2)
        printHelp();

    EngineOptions options;
    parseCommandLine(argc, argv, options);
    clampOptions(options);
    deriveOptions(options);
    checkConflicts(options);
    setMessageVerbosity(options.verbosity);

    // Learning wins over creating when both are set, and neither reaches runRepair.
    if (options.learnMap) {
        learnPixelMap(options);
        return 0;
    }
    if (options.createMap) {
        createPixelMap(options);
        return 0;
    }
    return runRepair(options);
}

}  // namespace

int fleckfixMain(int argc, char** argv)
{
    try {
        return runEngine(argc, argv);
    } catch (const EngineExit& exit) {
        return reportEngineExit(exit);
    }
}
