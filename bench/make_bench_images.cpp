// Writes the synthetic images of the benchmark as binary PPM on standard output, for cjpeg:
//
//   make_bench_images photo [width height]   a photograph with hot pixels
//   make_bench_images dark [width height]    a dark frame with hot pixels
//   make_bench_images map [width height]     a pixel map of 10,000 blocks (text): the photograph's
//                                            hot pixels of that size first, then random blocks
//
// Everything is drawn from fixed seeds, so every run writes the same files.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// splitmix64: a small, good generator whose stream depends on the seed alone.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int limit) { return static_cast<int>(next() % static_cast<std::uint64_t>(limit)); }
    int between(int low, int high) { return low + below(high - low + 1); }

private:
    std::uint64_t state_;
};

// A value in -1..1 that depends only on (x, y, salt): noise without a generator's state.
double hashNoise(int x, int y, std::uint32_t salt)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^ static_cast<std::uint32_t>(y) * 0xD8163841u ^ salt;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return (h & 0xFFFF) / 32767.5 - 1.0;
}

struct Image {
    int width;
    int height;
    std::vector<std::uint8_t> samples;

    Image(int w, int h) : width(w), height(h), samples(static_cast<std::size_t>(w) * h * 3, 0) {}
    std::uint8_t* pixel(int x, int y) { return samples.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
    void set(int x, int y, int r, int g, int b)
    {
        std::uint8_t* p = pixel(x, y);
        p[0] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
        p[1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
        p[2] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
    }
};

struct Block {
    int x1, y1, x2, y2;
};

// 4,000 single hot pixels and 400 hot 2 x 2 blocks, the same for every call with the same size.
std::vector<Block> placeHotBlocks(int width, int height)
{
    std::vector<Block> blocks;
    Random random(24);
    for (int n = 0; n < 4400; ++n) {
        const int size = n < 4000 ? 1 : 2;
        const int x = random.between(8, width - 10);
        const int y = random.between(8, height - 10);
        blocks.push_back({x, y, x + size - 1, y + size - 1});
    }
    return blocks;
}

// A sky over a textured landscape: smooth gradients, a fine periodic texture (fabric, leaves),
// coarser blotches, and sensor noise; then the hot pixels.
Image drawPhotograph(int width, int height)
{
    Image image(width, height);
    const int horizon = height * 2 / 5;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double r, g, b;
            if (y < horizon) {
                const double t = static_cast<double>(y) / horizon;
                r = 40 + 150 * t;
                g = 70 + 90 * t;
                b = 150 + 40 * t - 30 * static_cast<double>(x) / width;
            } else {
                const double t = static_cast<double>(y - horizon) / (height - horizon);
                const double blotch = 25 * std::sin(x * 0.011 + 3 * std::sin(y * 0.007)) * std::cos(y * 0.013);
                const double fine = 14 * std::sin(x * 0.9 + y * 0.35) * std::sin(y * 1.3 - x * 0.2);
                r = 70 + 50 * t + blotch + fine;
                g = 95 + 30 * t + blotch * 0.8 + fine;
                b = 45 + 20 * t + blotch * 0.5 + fine * 0.7;
            }
            const double noise = 3.5 * hashNoise(x, y, 1);
            image.set(x, y, static_cast<int>(r + noise + 1.5 * hashNoise(x, y, 2)),
                      static_cast<int>(g + noise + 1.5 * hashNoise(x, y, 3)),
                      static_cast<int>(b + noise + 1.5 * hashNoise(x, y, 4)));
        }
    }

    Random random(95);
    for (const Block& block : placeHotBlocks(width, height)) {
        // White-hot or with a colour cast, as sensors give them.
        const int level = random.between(150, 255);
        const int cast = random.below(3);
        for (int y = block.y1; y <= block.y2; ++y)
            for (int x = block.x1; x <= block.x2; ++x)
                image.set(x, y, cast == 0 ? 255 : level, cast == 1 ? 255 : level, level);
    }
    return image;
}

// A dark frame: black with a little read noise, hot pixels, 2 x 2 blocks and a few short columns.
Image drawDarkFrame(int width, int height)
{
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int noise = static_cast<int>(1.5 + 1.5 * hashNoise(x, y, 5));
            image.set(x, y, noise, noise, noise + 1);
        }
    Random random(7);
    for (int n = 0; n < 5000; ++n) {
        const int kind = random.below(20);
        const int w = kind == 0 ? 2 : 1;
        const int h = kind == 0 ? 2 : (kind == 1 ? 4 : 1);
        const int x = random.between(4, width - 8);
        const int y = random.between(4, height - 8);
        const int level = random.between(40, 255);
        for (int dy = 0; dy < h; ++dy)
            for (int dx = 0; dx < w; ++dx)
                image.set(x + dx, y + dy, level, level, level);
    }
    return image;
}

// The photograph's hot blocks, then blocks at random places, 10,000 in all, with fix radius 1 to 3.
void writeMap(int width, int height)
{
    const std::vector<Block> hotBlocks = placeHotBlocks(width, height);
    std::printf("# Pixel Map File\n#\n# benchmark map\n#\n\n");
    Random random(10000);
    const int total = 10000;
    for (int n = 0; n < total; ++n) {
        Block block;
        if (n < static_cast<int>(hotBlocks.size())) {
            block = hotBlocks[static_cast<std::size_t>(n)];
        } else {
            const int x = random.between(12, width - 16);
            const int y = random.between(12, height - 16);
            block = {x, y, x + random.below(3), y + random.below(2)};
        }
        std::printf("%d|%d|%d|%d|%d\n", block.x1, block.y1, block.x2, block.y2, 1 + n % 3);
    }
}

void writePpm(const Image& image)
{
    std::printf("P6\n%d %d\n255\n", image.width, image.height);
    std::fwrite(image.samples.data(), 1, image.samples.size(), stdout);
    std::fflush(stdout);
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: make_bench_images photo|dark|map [width height] > file\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        usage();
    const std::string kind = argv[1];
    int width = 6000;
    int height = 4000;
    if (argc == 4) {
        width = std::atoi(argv[2]);
        height = std::atoi(argv[3]);
    } else if (argc != 2) {
        usage();
    }
    if (width < 32 || height < 32)
        usage();

    if (kind == "photo") {
        writePpm(drawPhotograph(width, height));
    } else if (kind == "map") {
        writeMap(width, height);
    } else if (kind == "dark") {
        writePpm(drawDarkFrame(width, height));
    } else {
        usage();
    }
    return 0;
}
