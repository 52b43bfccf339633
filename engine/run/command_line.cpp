#include "run/command_line.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/engine_exit.h"
#include "common/messages.h"

namespace {

const char* const kMainHelp = R"(                                Fleckfix
Copyright (C) 2026 Fleckfix contributors
https://fleckfix.example.org

Fleckfix removes hot pixels from a JPEG image file.  In "automatic" detection
mode it compares the brightness of each pixel with that of its neighbours;
pixels that are brighter than their neighbours are taken as "hot" and are
replaced by a value interpolated from the neighbouring pixels.  In "manual"
detection mode you supply a pixel map file that lists the coordinates of the
pixels to correct.

Usage: Fleckfix [switches] inputfile outputfile

Example: Fleckfix -t20 -d3 -f2 in.jpg out.jpg

Switches/Options:

    Detection Options
    =================
-gN  Detection Algorithm         0=Border, 1=Neighbors, 3=Isolated pixels
                                 (see the notes below). Default=1.
                                 Two detection algorithms can be given at
                                 once with two -g switches (not with 3)
-rMapFileName                    use a hot pixel map file to detect pixels;
                                 overrides all automatic hot pixel
                                 detection (see help and advanced settings)
-kDarkFrameFileName              use a dark-frame image (DarkFrameFileName)
                                 to determine the location of hot pixels
-tN  Hot Pixel Threshold         intensity difference threshold used to
     (N = 1-255)                 determine pixels needing the hot pixel fix;
                                 1 (sensitive), 255 (insensitive); Default=10;
                                 with -g3 nine tenths of it is the least
                                 rise in levels
-sN  Halo Threshold (N = 1-255)  intensity difference threshold used to
                                 determine pixels needing halo correction;
                                 1 (sensitive), 255 (insensitive); Default=25
-dN  Detection Radius (N = 1-10) distance used to compare a pixel with its
                                 neighbours; ignored for neighbour
                                 detection; with -g3 the surroundings are
                                 the rings 2 to N+1 pixels out; Default=2

    Correction Options
    ==================
-aN  Correction Algorithm        0=Sobel Edge/2 point, 1=Border/2 Point,
                                 2=Border average, 3=Neighbor Median (Default),
                                 4=Border/4 Point, 5=Dark Frame Subtraction
                                 (a map learned with -l: 0 unless -a is
                                 given)
-mN  Correction mode             0=Fix hot pixels and halos (Default),
                                 1=Fix hot pixels only
                                 (overrides all automatic hot pixel
                                 detection)
-pN  Number of passes            number of passes over the image, only used
     (N = 1-10)                  in automatic detection mode; multiple passes
                                 can help very noisy images; Default=1
-fN  Fix Radius (N = 1-10)       distance used when interpolating a new value
                                 from neighbouring pixels; ignored for
                                 neighbour median interpolation; Default=3
-hN  Halo Fix Radius (N = 1-10)  distance used when interpolating new values
                                 for 'halo' pixels; Default=2

    Other Options
    =============
-i   Invert color channels       inverts each colour channel before
                                 processing; use it to fix an image with
                                 "dead" pixels
-vN  Verbosity                   controls informational output: 0=Silence,
     (N = 0,1,2,4)               higher = more output; add numbers to combine
                                 outputs (e.g. 7=1+2+4); Default=3
-oN  Output Format               0=JPEG (default), 1=BMP, 2=block-exact JPEG:
                                 keeps the input's coded data in every 8x8
                                 block without a repair and encodes only the
                                 repaired blocks anew (no -q); progressive or
                                 arithmetic-coded input is written as a
                                 sequential Huffman-coded JPEG
-qN  JPEG Quality (N = 0, 1-100) quality setting used when saving the JPEG
                                 file; 0='virtually lossless' (copies input
                                 JPEG file settings); 1=lowest, 100=highest;
                                 Default=0
-e   Transfer Time Stamp         transfer the time stamp of the input file to
                                 the output file
-version                         shows the program version number
-?   Help                        shows this help screen
-??  Advanced Help               shows advanced options

Notes:

A map file can override the automatic hot pixel detection.  Each line of the
map file looks like "x1|y1|x2|y2|r", where x1,y1 is the upper left and x2,y2
the lower right pixel of a hot pixel block, and r is the Fix Radius to use.

A dark-frame image given with -k is scanned to find the hot pixels.  Without a
dark frame, a map can be learned from ordinary photographs with -l (see -??).

Isolated Pixel Detection (-g3) finds single pixels and blocks of up to 2x2
pixels that stand out alone, in all colour channels or in one, and leaves
texture, edges, lines, highlights and stars alone.  A spot must rise at least
N levels (nine tenths of -t, rounded: 9 at the default 10) above the median of
its surroundings and N/2 times their spread (or 4N levels above their
brightest pixel), none of them may rise nine tenths as far above their median
(texture repeats itself, a hot pixel stands alone), and the pixels right
around it may not share its rise as a lens blur does.  In calm surroundings a
faint spot in brightness counts too when it stands clear of every neighbour
and N levels above the pixels two and three steps out (a coloured hot pixel
that 4:2:0 JPEG coding spread thin).  Where the JPEG stores its colour at half
resolution, a spot also counts when the colour of its chroma cell (the pixels
sharing one colour sample) stands 14 levels and 5 times their spread apart
from the eight cells around, and the spot rises 4 levels above its neighbours
in brightness with no pixel around rising nine tenths as far: a coloured hot
pixel on grey texture.  Beside an edge or a line, a pixel or a 2x2 block
counts when it stands 6N levels above all the pixels around it in brightness
and the ring two pixels out is smooth.  It also restores the colour
that JPEG smears around a repaired spot, and with the 'lossless' JPEG save
(-q0, -o0 or -o2) it chooses each repaired 8x8 block's coefficients so that
the input's quantisation does not round the repair back.  It cannot be
combined with a second -g switch.

If this screen scrolled too quickly, type "fleckfix | more".  To see the
advanced options, type "fleckfix -??".

)";

const char* const kAdvancedHelp = R"(                                Fleckfix

These switches are for advanced users.  Most users will probably not need to
use these options or change any of them from their default settings.


-nMapFileName                    create a hot pixel map file by scanning a
                                 dark-frame input image (outputfile name not
                                 required)
-lMapFileName                    learn a hot pixel map file from two or more
                                 photographs of different scenes of one size,
                                 named instead of the input and output files
                                 (e.g. fleckfix -lmap.txt a.jpg b.jpg c.jpg);
                                 a pixel is kept when it stands out in at
                                 least 2 photographs and in at least a third
                                 of those that show it (2 of 5 or 6 must
                                 also rise in the others), or still stands
                                 above its neighbours in the others beyond
                                 chance (after standing out in only 1, far
                                 beyond it), or stands out in 2 beside a
                                 kept pixel, or rises in brightness above
                                 its neighbours in every photograph, in
                                 units of the local noise, far beyond
                                 chance; -t sets how far it must stand
                                 out; repair with -r, which corrects a
                                 learned map with Sobel Edge 2 Point
                                 unless -a says otherwise, fills the
                                 learned pixels again from the pixels
                                 right around them, and fits its repairs
                                 to the input's quantisation, as -g3 does
-xN  Very Hot Pixel Threshold    used to determine when to increase the
     (N = 1-255)                 amount of halo correction; 1 (sensitive),
                                 255 (insensitive); Default=60
-y   Color space conversion      force JPEG colour space conversion to RGB;
                                 may introduce minor compression artifacts if
                                 using lossless JPEG save
                                 (Default=no conversion)
-cN  Copy Markers (N = 0,1,2)    copy JPEG markers to the output JPEG file;
                                 0=None, 1=Comments, 2=All; Default=2
-uN  Dark Frame opacity          the opacity of the dark frame when doing
     (N = 1-100)                 dark-frame subtraction; Default=100

)";

constexpr const char* kVersion = FLECKFIX_VERSION;

bool startsSwitch(char c)
{
#ifdef _WIN32
    return c == '-' || c == '/';
#else
    // Elsewhere a leading slash starts an absolute path.
    return c == '-';
#endif
}

// Decimal integer as atoi reads it (blanks, sign, digits up to the first non-digit; none reads 0),
// held within int.
int readInteger(const char* text)
{
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

bool equalsIgnoringCase(const char* text, const char* word)
{
    for (; *text != '\0' && *word != '\0'; ++text, ++word)
        if (std::tolower(static_cast<unsigned char>(*text)) != *word)
            return false;
    return *text == '\0' && *word == '\0';
}

// A percentage as atof reads it, as a fraction. What is no number, or is beyond float, becomes NaN,
// which deriveOptions resets like any other opacity outside 0..1.
float opacityFromPercent(const char* text)
{
    const double fraction = std::atof(text) * 0.01;
    if (!(std::fabs(fraction) <= std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(fraction);
}

[[noreturn]] void printVersion()
{
    std::printf("\nVersion %s\n", kVersion);
    throw EngineExit(0);
}

void addDetectionAlgorithm(EngineOptions& options, int algorithm)
{
    if (options.detectionCount == 0) {
        options.detectionAlgorithm1 = algorithm;
        options.detectionCount = 1;
    } else if (algorithm != options.detectionAlgorithm1) {
        options.detectionAlgorithm2 = algorithm;
        ++options.detectionCount;
    }
}

// The long forms that most programs understand; other switches that start "--" stay unknown.
void applyLongSwitch(const char* argument)
{
    if (std::strcmp(argument, "--help") == 0)
        printHelp();
    if (std::strcmp(argument, "--version") == 0)
        printVersion();
}

// Applies one switch; returns false when its letter is unknown.
bool applySwitch(const char* argument, EngineOptions& options)
{
    const char* value = argument + 2;
    switch (std::tolower(static_cast<unsigned char>(argument[1]))) {
    case '?':
        if (argument[2] == '?')
            printAdvancedHelp();
        printHelp();
    case 'a':
        options.interpolationAlgorithm = readInteger(value);
        options.interpolationChosen = true;
        if (options.interpolationAlgorithm == 5) {
            options.darkFrameSubtraction = true;
            options.keepColorSpace = false;
        }
        return true;
    case 'c': options.copyMarkers = readInteger(value); return true;
    case 'd': options.detectionRadius = readInteger(value); return true;
    case 'e': options.TransferTimeStamp = true; return true;
    case 'f': options.fixRadius = readInteger(value); return true;
    case 'g': addDetectionAlgorithm(options, readInteger(value)); return true;
    case 'h': options.haloFixRadius = readInteger(value); return true;
    case 'i': options.InvertColorChannels = true; return true;
    case 'k':
        options.darkFrameImage = value;
        options.useDarkFrameImage = true;
        return true;
    case 'l':
        options.learnedMapFile = value;
        options.learnMap = true;
        return true;
    case 'm': options.correctionMode = readInteger(value); return true;
    case 'n':
        options.pixelMapFile = value;
        options.outputFile = value;
        options.createMap = true;
        return true;
    case 'o': options.outputFormat = readInteger(value); return true;
    case 'p': options.numberOfPasses = readInteger(value); return true;
    case 'q': options.quality = readInteger(value); return true;
    case 'r':
        options.pixelMapFile = value;
        options.usePixelMapFile = true;
        return true;
    case 's': options.haloThreshold = readInteger(value); return true;
    case 't': options.hotThreshold = readInteger(value); return true;
    case 'u': options.darkFrameOpacity = opacityFromPercent(value); return true;
    case 'v':
        if (equalsIgnoringCase(argument + 1, "version"))
            printVersion();
        options.verbosity = readInteger(value);
        return true;
    case 'x': options.veryHotThreshold = readInteger(value); return true;
    case 'y': options.keepColorSpace = false; return true;
    default: return false;
    }
}

// With -l anywhere on the command line, every file name is a photograph to learn from.
bool asksToLearnMap(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (startsSwitch(argv[i][0]) && std::tolower(static_cast<unsigned char>(argv[i][1])) == 'l')
            return true;
    return false;
}

int keepWithin(int value, int lowest, int highest, int otherwise)
{
    return value >= lowest && value <= highest ? value : otherwise;
}

}  // namespace

void parseCommandLine(int argc, char** argv, EngineOptions& options)
{
    int positionalCount = 0;
    const bool learning = asksToLearnMap(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (startsSwitch(argument[0])) {
            applyLongSwitch(argument);
            if (argument[1] == '\0' || !applySwitch(argument, options))
                std::fprintf(stderr, "unknown option %s\n", argument);
            continue;
        }
        ++positionalCount;
        if (learning)
            options.learningPhotos.push_back(argument);
        else if (positionalCount == 1)
            options.inputFile = argument;
        else if (positionalCount == 2)
            options.outputFile = argument;
        else
            std::fprintf(stderr, "unknown argument %s\n", argument);
    }
}

void clampOptions(EngineOptions& options)
{
    options.correctionMode = keepWithin(options.correctionMode, 0, 1, 0);
    options.interpolationAlgorithm = keepWithin(options.interpolationAlgorithm, 0, 5, 3);
    if (options.detectionAlgorithm1 != kIsolatedPixelDetection)
        options.detectionAlgorithm1 = keepWithin(options.detectionAlgorithm1, 0, 1, 1);
    if (options.detectionCount > 1 && options.detectionAlgorithm2 != kIsolatedPixelDetection)
        options.detectionAlgorithm2 = keepWithin(options.detectionAlgorithm2, 0, 2, 0);
    options.numberOfPasses = keepWithin(options.numberOfPasses, 1, 10, 1);
    if (options.usePixelMapFile || options.useDarkFrameImage)
        options.numberOfPasses = 1;
    options.quality = keepWithin(options.quality, 0, 100, 0);
    options.hotThreshold = keepWithin(options.hotThreshold, -1, 255, 10);
    options.veryHotThreshold = keepWithin(options.veryHotThreshold, 1, 255, 60);
    options.haloThreshold = keepWithin(options.haloThreshold, 1, 255, 25);
    options.detectionRadius = keepWithin(options.detectionRadius, 1, 10, 2);
    options.fixRadius = keepWithin(options.fixRadius, 1, 10, 3);
    options.haloFixRadius = keepWithin(options.haloFixRadius, 1, 10, 2);
    options.copyMarkers = keepWithin(options.copyMarkers, 0, 2, 2);
    options.verbosity = keepWithin(options.verbosity, 0, 7, 1);
    options.outputFormat = keepWithin(options.outputFormat, kOutputJpeg, kOutputBlockExactJpeg, kOutputJpeg);
}

void deriveOptions(EngineOptions& options)
{
    // BMP is always written from RGB samples.
    if (options.outputFormat == 1)
        options.keepColorSpace = false;
    options.fancyUpsampling = options.outputFormat == 1 || options.quality != 0;

    if (!(options.darkFrameOpacity >= 0.0f && options.darkFrameOpacity <= 1.0f)) {
        std::printf("resetting dark-frame opacity to 100%%\n");
        options.darkFrameOpacity = 1.0f;
    }
}

void checkConflicts(const EngineOptions& options)
{
    if (options.useDarkFrameImage && options.usePixelMapFile)
        fatalError("You cannot use a map file and a dark frame image at the same time!\n");
    if (options.darkFrameSubtraction && !options.useDarkFrameImage)
        fatalError("You cannot perform a dark frame subtraction unless you specify a dark-frame file!\n");
    // Its spots are judged whole; a second detection scoring their pixels one by one would split them.
    if (options.detectionCount > 1 && (options.detectionAlgorithm1 == kIsolatedPixelDetection ||
                                       options.detectionAlgorithm2 == kIsolatedPixelDetection))
        fatalError("Isolated Pixel Detection (-g3) cannot be combined with a second detection algorithm!\n");
    if (options.interpolationAlgorithm == 4 && !options.usePixelMapFile && !options.useDarkFrameImage)
        fatalError("You cannot use Border 4 Point correction without a map file or dark-frame file!\n");
    if (options.learnMap && (options.createMap || options.usePixelMapFile || options.useDarkFrameImage))
        fatalError("You cannot learn a map file together with -n, -r or -k!\n");
    if (options.outputFormat == kOutputBlockExactJpeg && options.quality != 0)
        fatalError("You cannot set a JPEG quality with the block-exact JPEG save (-o2): it keeps the input's "
                   "quantisation tables!\n");
}

void printHelp()
{
    std::printf("%s", kMainHelp);
    throw EngineExit(0);
}

void printAdvancedHelp()
{
    std::printf("%s", kAdvancedHelp);
    throw EngineExit(0);
}
