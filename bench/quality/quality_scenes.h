#pragma once

// Painted-photograph scenes for measuring repair quality: clean RGB pictures (decoded photographs
// or generated scenes), hot pixels painted into them, JPEG encoding and decoding in-process with
// libjpeg, and the scores of a repaired result. Reusable by any benchmark that needs to know where
// the defects are.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quality {

// Interleaved 8-bit RGB, rows from the top.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> samples;

    RgbImage() = default;
    RgbImage(int w, int h) : width(w), height(h), samples(static_cast<std::size_t>(w) * h * 3, 0) {}
    std::uint8_t* pixel(int x, int y) { return samples.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
    const std::uint8_t* pixel(int x, int y) const
    {
        return samples.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

// Chroma sampling of an encoded JPEG.
enum class Sampling { S444, S422, S420 };
const char* samplingName(Sampling sampling);

struct JpegSettings {
    int quality = 92;
    Sampling sampling = Sampling::S420;
};

// Encodes with libjpeg's defaults for the quality (accurate integer DCT, optimised Huffman off).
std::vector<std::uint8_t> encodeJpeg(const RgbImage& image, const JpegSettings& settings);
// Decodes to RGB as a viewer would (fancy upsampling). Throws std::runtime_error on a bad file.
RgbImage decodeJpeg(const std::vector<std::uint8_t>& bytes);
// Decodes a 24-bit bottom-up BMP file as the engine writes it (-o1). Throws std::runtime_error on
// another file.
RgbImage decodeBmp(const std::vector<std::uint8_t>& bytes);
// Decodes an engine's output, BMP or JPEG, by its first bytes.
RgbImage decodeOutput(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// One painted defect: a block of columns x .. x + width - 1 and rows y .. y + height - 1.
struct Defect {
    int x = 0;
    int y = 0;
    int width = 1;
    int height = 1;
    int channel = -1;  // -1 white (every channel raised), else the one channel raised
    int level = 255;   // the level paintDefects raised it to
};

// How to paint: one defect per `pixelsPerDefect` pixels, a share of them 2x2 blocks and a share
// one-channel colour; each defect gets a level drawn from [lowestLevel, 255] and raises its
// channels to at least that level. Defects keep `spacing` pixels apart from each other and from
// the `avoid` points (stars), and 4 pixels from the edges.
struct PaintSettings {
    int pixelsPerDefect = 4000;
    int defectCount = 0;  // when above 0, exactly this many single defects (blocks come on top)
    int blockCount = -1;  // when 0 or more, exactly this many 2x2 blocks
    double blockShare = 0.1;
    double colourShare = 0.5;
    int lowestLevel = 160;
    int spacing = 8;
};

struct PointOfInterest {
    int x;
    int y;
};

std::vector<Defect> paintDefects(RgbImage& image, const PaintSettings& settings, std::mt19937& random,
                                 const std::vector<PointOfInterest>& avoid = {});

// Raises the defect's channels (all of them for a white one) to at least `level`.
void paintDefect(RgbImage& image, const Defect& defect, int level);

// Takes the painting of `defects` (the difference of `painted` from `clean`) out of `paintedJpeg`,
// the painted image as encoded, in its DCT coefficients: subtracts each painted change from the
// coefficients of the blocks that hold it, in Y, Cb and Cr as the encoder's colour conversion and
// chroma averaging carried it, and rounds those blocks back onto the file's quantisation. The rest
// of the file keeps its coefficients. It shows how close to the clean picture a repair working on
// the coefficients could come if it knew every defect exactly. Throws std::runtime_error on a bad
// file.
std::vector<std::uint8_t> removePaintingFromCoefficients(const std::vector<std::uint8_t>& paintedJpeg,
                                                         const RgbImage& clean, const RgbImage& painted,
                                                         const std::vector<Defect>& defects);

// Adds a Gaussian spot of standard deviation `sigma` pixels and peak `amplitude` times `tint` per
// channel centred at (cx, cy), integrated over each pixel as a sensor does: a star or a highlight.
void addGaussianSpot(RgbImage& image, double cx, double cy, double sigma, double amplitude, const double tint[3]);

// Generated scenes. Each is deterministic for its seed.
RgbImage makeFoliageScene(int width, int height, std::uint32_t seed);  // dense leaves, twigs and sky holes
RgbImage makeDetailScene(int width, int height, std::uint32_t seed);   // text, lines, edges, hair, highlights

// A night sky: gradients, faint texture and sensor noise with Gaussian stars. `background` is the
// same scene without the stars; `stars` their centres (nearest pixel).
struct StarField {
    RgbImage image;
    RgbImage background;
    std::vector<PointOfInterest> stars;
};
StarField makeStarField(int width, int height, int starCount, std::uint32_t seed);

// The scores of a repaired image against the clean one through the same encoder (the ceiling) and
// the painted input as decoded.
struct RepairScore {
    std::int64_t defectPixels = 0;
    std::int64_t defectPixelsFixed = 0;            // largest channel error <= 12, or at most half the painted one
    std::int64_t defectPixelsWithinTenLevels = 0;  // largest channel error <= 10
    std::int64_t changedElsewhere = 0;             // > 10 levels from the input, 3 or more pixels from every defect
    std::int64_t pixelsElsewhere = 0;
    // Of changedElsewhere, those at most kDefectBlockReach pixels from a defect: mostly the defect's
    // JPEG ringing, which a repair saved with the input's tables takes away along with the defect.
    std::int64_t changedNearDefects = 0;
    // Of changedElsewhere, those the repair left further from the clean picture than the input was,
    // and more than 10 levels from it: harm, where the rest undo the defects' ringing.
    std::int64_t changedForTheWorse = 0;
    double starPeakKept = -1;     // mean share of the stars' peaks above the background, or -1
    double weakestStarPeak = -1;  // the smallest share
    double fixedPercent() const { return percentOfDefectPixels(defectPixelsFixed); }
    double withinTenLevelsPercent() const { return percentOfDefectPixels(defectPixelsWithinTenLevels); }
    double changedPerMillion() const { return perMillionElsewhere(changedElsewhere); }
    double changedNearDefectsPerMillion() const { return perMillionElsewhere(changedNearDefects); }
    double changedForTheWorsePerMillion() const { return perMillionElsewhere(changedForTheWorse); }
    void add(const RepairScore& other);  // pools the pixel counts of another picture

private:
    double percentOfDefectPixels(std::int64_t count) const;
    double perMillionElsewhere(std::int64_t count) const;
};

// How far from a defect its JPEG coding reaches: the rest of its 8 x 8 block.
inline constexpr int kDefectBlockReach = 8;

// The largest of the three channel differences between two pixels.
int largestChannelDifference(const std::uint8_t* a, const std::uint8_t* b);

// Whether a defect pixel counts as fixed, from its largest channel error against the ceiling as
// painted and as repaired: at most 12 levels, or at most half what it was.
bool isFixedPixel(int errorBefore, int errorAfter);

RepairScore scoreRepair(const RgbImage& ceiling, const RgbImage& painted, const RgbImage& repaired,
                        const std::vector<Defect>& defects);

// Adds the star scores: each star's peak in luma above the starless background, repaired against
// the ceiling, over the 3x3 pixels around its centre.
void scoreStars(const RgbImage& ceiling, const RgbImage& repaired, const RgbImage& background,
                const std::vector<PointOfInterest>& stars, RepairScore& score);

}  // namespace quality
