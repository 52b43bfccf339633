#include "imagefiles/quantisation_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/parallel.h"
#include "common/vector_loop.h"
#include "imagefiles/jpeg_decoder_parts.h"

namespace {

constexpr int kBlockSide = 8;
constexpr int kBlockSamples = kBlockSide * kBlockSide;
// Coefficient steps tried per block, taken or refused; the repair seldom gains after a few.
constexpr int kRounds = 4;
// How much the samples the repair left alone count against the repaired ones. Small, as a plain
// encoding already gives the closest fit to the block as a whole.
constexpr float kUnrepairedWeight = 0.1f;
// A block is fitted only where its largest repair is this many times the spread of its other
// samples (their median absolute deviation, at least one level). In texture a repair is as likely a
// false find, and making it stick would only change more of the picture.
constexpr float kLeastRepairToSpread = 6.0f;
// No step may move a sample the repair left alone further than this from its value (in levels), or
// than a plain encoding moves it: coarse steps would otherwise trade the repair for marks elsewhere.
constexpr float kLargestDisturbance = 8.0f;
// Single steps tried after the greedy ones, each the one that lowers the settling cost most.
constexpr int kSettleRounds = 8;
// The settling cost is the repaired samples' squared residual plus, for the others, this weight
// times the square of how far their residual exceeds a tolerance (luma, chroma). A sample the repair
// left alone is free to move a little, as coding noise would, but not to take the spot's ringing.
// The largest disturbance still bounds every step.
constexpr float kSettleWeight = 4.0f;
constexpr float kLumaTolerance = 5.0f;
constexpr float kChromaTolerance = 4.0f;

using Block = std::array<float, kBlockSamples>;

std::size_t at(int k)
{
    return static_cast<std::size_t>(k);
}

}  // namespace

// One component of the output: its quantisation steps (natural order), the pixels a sample spans
// and the whole blocks inside the image.
struct QuantisedComponent {
    int index = 0;
    Block steps{};
    int pixelsAcross = 1;
    int pixelsDown = 1;
    int samplesAcross = 0;
    int samplesDown = 0;
    int blocksAcross = 0;
    int blocksDown = 0;
    std::vector<std::uint8_t> changedBlocks;  // a flag per block, row by row: it holds a changed sample

    std::size_t blockIndex(int blockX, int blockY) const
    {
        return static_cast<std::size_t>(blockY) * static_cast<std::size_t>(blocksAcross) +
               static_cast<std::size_t>(blockX);
    }
};

namespace {

using Component = QuantisedComponent;

// The orthonormal 8-point DCT basis, basis[u][x]. JPEG's coefficients are its 2-D transform, and
// each basis image, images[v * 8 + u], is basis[v][y] * basis[u][x] at sample y * 8 + x.
struct DctBasis {
    std::array<std::array<float, kBlockSide>, kBlockSide> basis{};
    std::array<std::array<float, kBlockSide>, kBlockSide> transposed{};
    std::array<Block, kBlockSamples> images{};
    DctBasis()
    {
        const double pi = std::acos(-1.0);
        for (std::size_t u = 0; u < kBlockSide; ++u)
            for (std::size_t x = 0; x < kBlockSide; ++x)
                basis[u][x] = static_cast<float>((u == 0 ? std::sqrt(1.0 / 8) : std::sqrt(2.0 / 8)) *
                                                 std::cos(static_cast<double>((2 * x + 1) * u) * pi / 16));
        for (std::size_t u = 0; u < kBlockSide; ++u)
            for (std::size_t x = 0; x < kBlockSide; ++x)
                transposed[x][u] = basis[u][x];
        for (std::size_t j = 0; j < kBlockSamples; ++j)
            for (std::size_t k = 0; k < kBlockSamples; ++k)
                images[j][k] = basis[j / kBlockSide][k / kBlockSide] * basis[j % kBlockSide][k % kBlockSide];
    }
};

const DctBasis& dctBasis()
{
    static const DctBasis basis;
    return basis;
}

// `out` is `matrix` times `in`, transposed (both blocks row by row).
FLECKFIX_INLINE_IN_VECTOR_LOOP void multiplyTransposed(
    const std::array<std::array<float, kBlockSide>, kBlockSide>& matrix, const Block& in, Block& out)
{
    for (std::size_t u = 0; u < kBlockSide; ++u) {
        float row[kBlockSide] = {};
        for (std::size_t x = 0; x < kBlockSide; ++x)
            for (std::size_t column = 0; column < kBlockSide; ++column)
                row[column] += matrix[u][x] * in[x * kBlockSide + column];
        for (std::size_t column = 0; column < kBlockSide; ++column)
            out[column * kBlockSide + u] = row[column];
    }
}

// The 2-D transform of `block` (samples row by row to coefficients v * 8 + u), or back: the basis
// matrix (or its transpose) times the block, transposed, twice.
FLECKFIX_VECTOR_LOOP void transform(Block& block, bool forward)
{
    const auto& matrix = forward ? dctBasis().basis : dctBasis().transposed;
    Block half;
    multiplyTransposed(matrix, block, half);
    multiplyTransposed(matrix, half, block);
}

// The encoder's sample of component `c` at (sx, sy): the mean of the pixels it spans.
float sampleAt(const ImageRows& image, const Component& c, int sx, int sy)
{
    int sum = 0;
    for (int j = 0; j < c.pixelsDown; ++j)
        for (int i = 0; i < c.pixelsAcross; ++i)
            sum += image.pixel(sx * c.pixelsAcross + i, sy * c.pixelsDown + j)[c.index];
    const int count = c.pixelsAcross * c.pixelsDown;
    return static_cast<float>((sum + count / 2) / count);
}

// Moves sample (sx, sy) of component `c` by `delta` in every pixel it spans.
void moveSample(ImageRows& image, const Component& c, int sx, int sy, int delta)
{
    for (int j = 0; j < c.pixelsDown; ++j)
        for (int i = 0; i < c.pixelsAcross; ++i) {
            std::uint8_t& sample = image.pixel(sx * c.pixelsAcross + i, sy * c.pixelsDown + j)[c.index];
            sample = static_cast<std::uint8_t>(std::clamp(sample + delta, 0, 255));
        }
}

// The median of values[0 .. count - 1]; reorders them.
float medianOf(Block& values, int count)
{
    const auto middle = values.begin() + count / 2;
    std::nth_element(values.begin(), middle, values.begin() + count);
    return *middle;
}

bool repairStandsOut(const Block& target, const Block& original, const std::array<bool, kBlockSamples>& repaired)
{
    Block others;
    int count = 0;
    float largestRepair = 0;
    for (int k = 0; k < kBlockSamples; ++k) {
        if (repaired[at(k)])
            largestRepair = std::max(largestRepair, std::abs(target[at(k)] - original[at(k)]));
        else
            others[at(count++)] = target[at(k)];
    }
    if (count < kBlockSamples / 2)
        return false;
    const float median = medianOf(others, count);
    for (int k = 0; k < count; ++k)
        others[at(k)] = std::abs(others[at(k)] - median);
    return largestRepair >= kLeastRepairToSpread * std::max(medianOf(others, count), 1.0f);
}

struct SettleCost {
    Block repaired;  // 1 for a repaired sample, else 0
    Block allowed;   // the largest residual a sample may take
    float tolerance;

    FLECKFIX_INLINE_IN_VECTOR_LOOP float of(float residual, int k) const
    {
        const float excess = std::max(std::abs(residual) - tolerance, 0.0f);
        return repaired[at(k)] * residual * residual + (1 - repaired[at(k)]) * kSettleWeight * excess * excess;
    }
    float slope(float residual, int k) const
    {
        const float excess = std::max(std::abs(residual) - tolerance, 0.0f);
        return repaired[at(k)] * 2 * residual +
               (1 - repaired[at(k)]) * std::copysign(2 * kSettleWeight * excess, residual);
    }
};

// How much moving the residual by `move` times basis image `image` lowers the settling cost, or
// nothing where a sample would go beyond what it is allowed.
FLECKFIX_VECTOR_LOOP std::optional<float> gainOfStep(const Block& residual, const Block& costNow,
                                                     const SettleCost& cost, const Block& image, float move)
{
    Block lost, beyondAllowed;  // per sample: the cost it loses and how far it goes beyond its allowance
    for (std::size_t k = 0; k < kBlockSamples; ++k) {
        const float next = residual[k] - move * image[k];
        beyondAllowed[k] = std::abs(next) - cost.allowed[k];
        lost[k] = costNow[k] - cost.of(next, static_cast<int>(k));
    }
    // Row by row into a sum per column, then the columns, so that both run eight samples at a time.
    std::array<float, kBlockSide> gains{}, largestBeyond{};
    for (std::size_t y = 0; y < kBlockSide; ++y)
        for (std::size_t x = 0; x < kBlockSide; ++x) {
            gains[x] += lost[y * kBlockSide + x];
            largestBeyond[x] = std::max(largestBeyond[x], beyondAllowed[y * kBlockSide + x]);
        }
    float gain = 0;
    for (std::size_t x = 0; x < kBlockSide; ++x) {
        if (largestBeyond[x] > 0)
            return std::nullopt;
        gain += gains[x];
    }
    return gain;
}

// Steps single coefficients by one quantisation step while a step lowers the settling cost, the
// best step each round. The greedy steps before weigh every unrepaired sample alike and give up on
// a coefficient once a step of it is refused, so they may leave the spot partly back or a few other
// samples carrying its ringing.
// The cost is convex, so a step's gain is at most its slope times the step less the repaired
// samples' curvature; candidates are tried exactly in the order of that bound until none can win.
bool settle(Block& residual, const SettleCost& cost, const Block& steps, const Block& energyOnRepaired)
{
    const auto& basisImages = dctBasis().images;
    bool moved = false;
    for (int round = 0; round < kSettleRounds; ++round) {
        Block slope, costNow;
        for (int k = 0; k < kBlockSamples; ++k) {
            slope[at(k)] = cost.slope(residual[at(k)], k);
            costNow[at(k)] = cost.of(residual[at(k)], k);
        }
        transform(slope, true);
        const auto moveOf = [&](int j) { return (slope[at(j)] > 0 ? 1.0f : -1.0f) * steps[at(j)]; };
        std::array<std::pair<float, int>, kBlockSamples> candidates;  // (bound on the gain, coefficient)
        int count = 0;
        for (int j = 0; j < kBlockSamples; ++j) {
            const float step = steps[at(j)];
            const float bound = step * std::abs(slope[at(j)]) - step * step * energyOnRepaired[at(j)];
            if (bound > 0)
                candidates[at(count++)] = {bound, j};
        }
        std::sort(candidates.begin(), candidates.begin() + count, std::greater<>());
        float bestGain = 0;
        int best = -1;
        for (int n = 0; n < count && candidates[at(n)].first > bestGain; ++n) {
            const int j = candidates[at(n)].second;
            const std::optional<float> gain = gainOfStep(residual, costNow, cost, basisImages[at(j)], moveOf(j));
            if (gain && *gain > bestGain) {
                bestGain = *gain;
                best = j;
            }
        }
        if (best < 0)
            break;
        const float move = moveOf(best);
        for (int k = 0; k < kBlockSamples; ++k)
            residual[at(k)] -= move * basisImages[at(best)][at(k)];
        moved = true;
    }
    return moved;
}

// Chooses the block's quantised coefficients: starting from a plain encoding's, steps one
// coefficient at a time by one quantisation step where that brings the decoded block closest to
// the repair, weighing the repaired samples fully and the others little, and refuses a step that
// would move one of the others too far; then settles them. Then writes samples that encode to those
// coefficients into `work`.
void fitBlock(const Component& c, const ImageRows& decoded, ImageRows& work, int blockX, int blockY)
{
    Block target, original, weight;
    std::array<bool, kBlockSamples> repaired{};
    std::array<int, kBlockSamples> repairedSamples;  // their k, in increasing order
    int repairedCount = 0;
    for (int j = 0; j < kBlockSide; ++j)
        for (int i = 0; i < kBlockSide; ++i) {
            const int sx = blockX * kBlockSide + i;
            const int sy = blockY * kBlockSide + j;
            const int k = j * kBlockSide + i;
            target[at(k)] = sampleAt(work, c, sx, sy);
            original[at(k)] = sampleAt(decoded, c, sx, sy);
            repaired[at(k)] = target[at(k)] != original[at(k)];
            weight[at(k)] = repaired[at(k)] ? 1.0f : kUnrepairedWeight;
            if (repaired[at(k)])
                repairedSamples[static_cast<std::size_t>(repairedCount++)] = k;
        }
    if (repairedCount == 0 || !repairStandsOut(target, original, repaired))
        return;

    // What a plain encoding gives back, as the residual from the target.
    Block residual;
    for (int k = 0; k < kBlockSamples; ++k)
        residual[at(k)] = target[at(k)] - 128.0f;
    transform(residual, true);
    for (int k = 0; k < kBlockSamples; ++k)
        residual[at(k)] = std::nearbyint(residual[at(k)] / c.steps[at(k)]) * c.steps[at(k)];
    transform(residual, false);
    for (int k = 0; k < kBlockSamples; ++k)
        residual[at(k)] = target[at(k)] - 128.0f - residual[at(k)];

    // The weighted squared residual falls by 2 s g - s^2 w when a coefficient moves by s along its
    // basis image, with g the weighted residual's coefficient and w the basis image's weighted energy.
    // Every basis image has unit energy, so w is the unrepaired weight plus the rest of the
    // weight times the basis image's energy on the repaired samples.
    const auto& basisImages = dctBasis().images;
    Block energy, energyOnRepaired;
    for (int j = 0; j < kBlockSamples; ++j) {
        float onRepaired = 0;
        for (int n = 0; n < repairedCount; ++n) {
            const float b = basisImages[at(j)][at(repairedSamples[static_cast<std::size_t>(n)])];
            onRepaired += b * b;
        }
        energyOnRepaired[at(j)] = onRepaired;
        energy[at(j)] = kUnrepairedWeight + (1.0f - kUnrepairedWeight) * onRepaired;
    }
    Block allowed;
    for (int k = 0; k < kBlockSamples; ++k)
        allowed[at(k)] = repaired[at(k)] ? 255.0f : std::max(std::abs(residual[at(k)]), kLargestDisturbance);
    std::array<bool, kBlockSamples> refused{};
    bool moved = false;
    for (int round = 0; round < kRounds; ++round) {
        Block gradient;
        for (int k = 0; k < kBlockSamples; ++k)
            gradient[at(k)] = weight[at(k)] * residual[at(k)];
        transform(gradient, true);
        float bestGain = 0;
        int best = -1;
        for (int k = 0; k < kBlockSamples; ++k) {
            const float step = c.steps[at(k)];
            const float gain = 2 * step * std::abs(gradient[at(k)]) - step * step * energy[at(k)];
            if (gain > bestGain && !refused[at(k)]) {
                bestGain = gain;
                best = k;
            }
        }
        if (best < 0)
            break;
        const float move = (gradient[at(best)] > 0 ? 1.0f : -1.0f) * c.steps[at(best)];
        Block next = residual;
        bool allowedEverywhere = true;
        for (int k = 0; k < kBlockSamples; ++k) {
            next[at(k)] -= move * basisImages[at(best)][at(k)];
            allowedEverywhere = allowedEverywhere && std::abs(next[at(k)]) <= allowed[at(k)];
        }
        if (!allowedEverywhere) {
            refused[at(best)] = true;
            continue;
        }
        residual = next;
        moved = true;
    }
    SettleCost cost{{}, allowed, c.index == 0 ? kLumaTolerance : kChromaTolerance};
    for (int k = 0; k < kBlockSamples; ++k)
        cost.repaired[at(k)] = repaired[at(k)] ? 1.0f : 0.0f;
    moved = settle(residual, cost, c.steps, energyOnRepaired) || moved;
    if (!moved)
        return;
    for (int j = 0; j < kBlockSide; ++j)
        for (int i = 0; i < kBlockSide; ++i) {
            const int k = j * kBlockSide + i;
            const float sample = std::clamp(std::nearbyint(target[at(k)] - residual[at(k)]), 0.0f, 255.0f);
            const int delta = static_cast<int>(sample - target[at(k)]);
            if (delta != 0)
                moveSample(work, c, blockX * kBlockSide + i, blockY * kBlockSide + j, delta);
        }
}

std::vector<Component> componentsOf(const jpeg_decompress_struct& decoder, int width, int height)
{
    std::vector<Component> components;
    if (decoder.num_components != 3 || decoder.data_precision != 8)
        return components;
    for (int index = 0; index < 3; ++index) {
        const jpeg_component_info& info = decoder.comp_info[index];
        const JQUANT_TBL* table = decoder.quant_tbl_ptrs[info.quant_tbl_no];
        // A sample spans whole pixels, or the encoder will not take the factors at all.
        if (table == nullptr || info.h_samp_factor <= 0 || info.v_samp_factor <= 0 ||
            decoder.max_h_samp_factor % info.h_samp_factor != 0 || decoder.max_v_samp_factor % info.v_samp_factor != 0)
            return {};
        Component c;
        c.index = index;
        for (int k = 0; k < kBlockSamples; ++k)
            c.steps[at(k)] = std::max<float>(1.0f, table->quantval[k]);
        c.pixelsAcross = decoder.max_h_samp_factor / info.h_samp_factor;
        c.pixelsDown = decoder.max_v_samp_factor / info.v_samp_factor;
        c.samplesAcross = width / c.pixelsAcross;
        c.samplesDown = height / c.pixelsDown;
        // Only whole blocks inside the image: at its edges the encoder repeats the last samples,
        // which cannot then be set apart.
        c.blocksAcross = c.samplesAcross / kBlockSide;
        c.blocksDown = c.samplesDown / kBlockSide;
        c.changedBlocks.assign(static_cast<std::size_t>(c.blocksAcross) * static_cast<std::size_t>(c.blocksDown), 0);
        components.push_back(std::move(c));
    }
    return components;
}

}  // namespace

QuantisationFit::QuantisationFit(const InputJpeg& input, const ImageRows& decoded, ImageRows& work,
                                 const PixelUndoLog& changes)
    : decoded_(decoded), work_(work)
{
    const jpeg_decompress_struct& decoder = input.parts().decoder;
    components_ = componentsOf(decoder, work.width(), work.height());
    stripeHeight_ = kBlockSide * std::max(1, decoder.max_v_samp_factor);
    changes.forEachPixel([&](int x, int y) {
        for (Component& c : components_) {
            const int blockX = x / c.pixelsAcross / kBlockSide;
            const int blockY = y / c.pixelsDown / kBlockSide;
            if (work.pixel(x, y)[c.index] != decoded.pixel(x, y)[c.index] && blockX < c.blocksAcross &&
                blockY < c.blocksDown)
                c.changedBlocks[c.blockIndex(blockX, blockY)] = 1;
        }
    });
}

QuantisationFit::~QuantisationFit() = default;

void QuantisationFit::fitRows(const std::function<void(int rows)>& rowsDone) const
{
    const int height = work_.height();
    for (int top = 0; top < height; top += stripeHeight_) {
        for (const Component& c : components_) {
            const int rowsPerBlock = kBlockSide * c.pixelsDown;
            for (int by = top / rowsPerBlock; by < std::min(c.blocksDown, (top + stripeHeight_) / rowsPerBlock); ++by)
                for (int bx = 0; bx < c.blocksAcross; ++bx)
                    if (c.changedBlocks[c.blockIndex(bx, by)])
                        fitBlock(c, decoded_, work_, bx, by);
        }
        if (rowsDone)
            rowsDone(std::min(top + stripeHeight_, height));
    }
}

FitBesideEncoder::FitBesideEncoder(const QuantisationFit& fit, bool beside)
    : task_(1, [this, &fit](int) {
          // However the fit ends, the encoder must stop waiting.
          try {
              fit.fitRows([this](int rows) { fitted_.arrived(rows); });
          } catch (...) {
              fitted_.stop();
              throw;
          }
          fitted_.stop();
      })
{
    beside_ = beside && sweepThreadCount() > 1 && task_.startHelpers(1) == 1;
    if (!beside_)
        task_.finish();
}

RowArrival* FitBesideEncoder::rowsReady()
{
    return beside_ ? &fitted_ : nullptr;
}

void FitBesideEncoder::finish()
{
    task_.finish();
}
