#pragma once

#include <string>
#include <vector>

// Values of EngineOptions::outputFormat.
constexpr int kOutputJpeg = 0;
constexpr int kOutputBmp = 1;
constexpr int kOutputBlockExactJpeg = 2;  // only the blocks that hold a repair are encoded anew

// Every setting of one engine run, filled from the command line at start-up and read-only afterwards,
// except `keepColorSpace`, which the decoder set-up clears when it must convert to RGB.
// The member defaults are the values a run gets when no switch changes them.
inline constexpr int kIsolatedPixelDetection = 3;  // the detection algorithm number of -g3

// The threshold that Isolated Pixel Detection judges hot pixels at for the hot pixel threshold
// (-t): nine tenths of it, rounded. Its peer rule (a spot is texture where its surroundings hold a
// pixel risen nearly as far) holds texture back, which leaves room to find fainter defects: on the
// quality benchmark (bench/run_quality.sh, seeds 0 to 3), at the default -t10 that fixes 0.1 to 0.9
// points more defects than the whole threshold without the rule, and changes 15 to 19 % fewer
// pixels elsewhere.
inline int isolatedHotThreshold(int hotThreshold)
{
    return (9 * hotThreshold + 5) / 10;
}

struct EngineOptions {
    std::string inputFile;
    std::string outputFile;

    int detectionAlgorithm1 = 1;   // 0 Border Detection, 1 Neighbor Detection, 3 Isolated Pixel Detection
    int detectionAlgorithm2 = -1;  // -1 none, 0 Border, 1 Neighbor, 2 Neighbor (individual channels), 3 (refused)
    int detectionCount = 0;        // a secondary detection exists when this is above 1

    bool usePixelMapFile = false;
    std::string pixelMapFile;
    bool pixelMapLearned = false;  // the -r map says it was learned from photographs (-l)
    bool useDarkFrameImage = false;
    std::string darkFrameImage;
    bool createMap = false;
    bool learnMap = false;  // -l: learn a map from photographs instead of a repair
    std::string learnedMapFile;
    std::vector<std::string> learningPhotos;  // with -l, every file name of the command line

    int hotThreshold = 10;
    int haloThreshold = 25;
    int veryHotThreshold = 60;
    int detectionRadius = 2;
    int interpolationAlgorithm = 3;
    bool interpolationChosen = false;   // -a was given
    bool darkFrameSubtraction = false;  // set by -a5 and never cleared
    int correctionMode = 0;             // 0 hot pixels and halos, 1 hot pixels only
    int numberOfPasses = 1;
    int fixRadius = 3;
    int haloFixRadius = 2;
    bool InvertColorChannels = false;
    int verbosity = 3;     // bit mask of message levels 1, 2 and 4
    int outputFormat = 0;  // kOutputJpeg, kOutputBmp or kOutputBlockExactJpeg
    int quality = 0;       // 0 "virtually lossless", 1..100 libjpeg quality
    bool TransferTimeStamp = false;
    bool keepColorSpace = true;
    int copyMarkers = 2;  // 0 none, 1 comments, 2 comments and APPn
    float darkFrameOpacity = 1.0f;
    bool fancyUpsampling = false;
};
