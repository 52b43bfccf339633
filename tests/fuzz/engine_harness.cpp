/*
 * Runs the fleckfix engine's main function inside the fuzzer's own process and gives the fuzz
 * targets the checks they apply to what a run leaves behind. The first run sends standard output
 * to /dev/null and caps image memory, once per process. Each process has one scratch folder, made
 * on first use under /dev/shm or else the system temporary folder; folders of ended processes are
 * swept away when it is made, and it is removed at normal exit. The checks read files back:
 * libjpeg decodes a JPEG with its fatal errors turned into a longjmp and its damage warnings
 * counted, and a BMP's header fields are compared with its length.
 */
#include "fuzz/engine_harness.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <jerror.h>
#include <jpeglib.h>
#include <signal.h>
#include <unistd.h>

#include "imagefiles/image_memory.h"
#include "run/entry.h"
#include "support/test_support.h"

namespace fuzzsupport {

namespace {

// Keeps every run to a few megapixels: larger images take the same paths, only slower.
constexpr std::uint64_t kImageMemoryCap = 8 * 1024 * 1024;

// The initializer runs on the first call only, so every later run keeps the redirected stdout and
// the memory cap.
void prepareProcess()
{
    static const bool prepared = [] {
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            std::abort();
        capAvailableMemory(kImageMemoryCap);
        return true;
    }();
    (void)prepared;
}

void removeScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder(), ignored);
}

constexpr const char* kScratchPrefix = "fleckfix-fuzz-";

// libFuzzer often leaves through _Exit, which runs no atexit handler, so each target removes the
// scratch folders of processes that have ended ("fleckfix-fuzz-PID-XXXXXX").
void removeFoldersOfEndedProcesses(const std::filesystem::path& parent)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kScratchPrefix, 0) != 0)
            continue;
        // strtol stops at the next dash, so a folder named fleckfix-fuzz-4321-a1b2c3 yields pid
        // 4321.
        const long pid = std::strtol(name.c_str() + std::strlen(kScratchPrefix), nullptr, 10);
        // Signal 0 only probes the process; ESRCH means no such process, while any other failure,
        // such as EPERM, leaves the folder in place.
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(entry.path(), error);
    }
}

// libjpeg's error pointer is cast back to this struct, so manager must stay the first member.
struct JpegCheck {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    int damageWarnings;
};

extern "C" void jumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegCheck*>(info->err)->jump, 1);
}

// Counts the warnings that mean damaged data. Those about metadata are left out: the markers of
// the input are copied unchanged, odd JFIF versions and ICC profiles included.
extern "C" void countDamageWarnings(j_common_ptr info, int level)
{
    JpegCheck* check = reinterpret_cast<JpegCheck*>(info->err);
    const int code = check->manager.msg_code;
    // libjpeg passes level -1 for warnings and 0 or more for trace messages, so only warnings are
    // counted.
    if (level < 0 && code != JWRN_JFIF_MAJOR && code != JWRN_ADOBE_XFORM && code != JWRN_BOGUS_ICC)
        ++check->damageWarnings;
}

// Plain C data only between setjmp and the library calls; the row lives in the decoder's pool.
bool decodesWithoutDamage(std::FILE* file)
{
    jpeg_decompress_struct decoder{};
    JpegCheck check{};
    decoder.err = jpeg_std_error(&check.manager);
    check.manager.error_exit = jumpOnError;
    check.manager.emit_message = countDamageWarnings;
    // setjmp returns 0 here and 1 when jumpOnError jumps back; destroying the decoder then also
    // frees the row from its pool.
    if (setjmp(check.jump)) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    jpeg_create_decompress(&decoder);
    jpeg_stdio_src(&decoder, file);
    jpeg_read_header(&decoder, TRUE);
    jpeg_start_decompress(&decoder);
    // One row of width times components samples, 48 × 3 = 144 for the harness photograph; the
    // decoder frees it with its image pool.
    JSAMPARRAY row = (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                                  decoder.output_width * decoder.output_components, 1);
    while (decoder.output_scanline < decoder.output_height)
        jpeg_read_scanlines(&decoder, row, 1);
    jpeg_finish_decompress(&decoder);
    const bool clean = check.damageWarnings == 0;
    jpeg_destroy_decompress(&decoder);
    return clean;
}

// Reads from the last byte down, so bytes 36 00 00 00 at offset 10 give 54; isCompleteBmp requires
// 54 bytes first, so its offsets stay in range.
std::uint32_t littleEndian(const std::string& bytes, std::size_t offset, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    return value;
}

// The encoder writes a file, so the JPEG passes through one in the scratch folder and is removed
// at once; its name holds no .fleckfix- that holdsUnfinishedOutput would count.
std::string encodedJpeg(const ImageRows& image)
{
    const std::filesystem::path path = scratchFolder() / ".encoding.jpg";
    testsupport::writeTestJpeg(path, image);
    std::string bytes = readFile(path);
    std::filesystem::remove(path);
    return bytes;
}

}  // namespace

int runEngineInProcess(const std::vector<std::string>& arguments)
{
    prepareProcess();
    std::vector<std::string> strings;
    strings.push_back("fleckfix");
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : strings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const int status = fleckfixMain(static_cast<int>(strings.size()), argv.data());
    std::fflush(stdout);
    return status;
}

const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path folder = [] {
        const std::filesystem::path shared("/dev/shm");
        const std::filesystem::path parent =
            std::filesystem::is_directory(shared) ? shared : std::filesystem::temp_directory_path();
        removeFoldersOfEndedProcesses(parent);
        std::string pattern = (parent / (kScratchPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        std::atexit(removeScratchFolder);
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "\nFuzz check failed: %s\n", what);
    std::abort();
}

void writeFile(const std::filesystem::path& path, const void* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    require(file != nullptr, "the harness cannot write its files");
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    writeFile(path, bytes.data(), bytes.size());
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

FolderContents folderContents(const std::filesystem::path& folder)
{
    FolderContents contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        contents[entry.path().filename().string()] = entry.is_regular_file() ? readFile(entry.path()) : "(folder)";
    return contents;
}

bool holdsUnfinishedOutput(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".fleckfix-") != std::string::npos)
            return true;
    return false;
}

bool decodesCleanly(const std::filesystem::path& jpeg)
{
    std::FILE* file = std::fopen(jpeg.c_str(), "rb");
    if (file == nullptr)
        return false;
    const bool clean = decodesWithoutDamage(file);
    std::fclose(file);
    return clean;
}

bool isCompleteBmp(const std::filesystem::path& bmp)
{
    const std::string bytes = readFile(bmp);
    // 54 bytes is the 14-byte file header plus the 40-byte info header; the fields at 2, 10, 18,
    // 22 and 28 hold size, pixel offset, width, height and bit depth.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const std::uint64_t width = littleEndian(bytes, 18, 4);
    const std::uint64_t height = littleEndian(bytes, 22, 4);
    // Rows are padded to a multiple of four bytes: width 5 gives 15 bytes, rounded to 16, so a 5
    // by 2 picture must be 54 + 32 = 86 bytes long.
    const std::uint64_t rowSize = (width * 3 + 3) / 4 * 4;
    return littleEndian(bytes, 2, 4) == bytes.size() && littleEndian(bytes, 10, 4) == 54 &&
           littleEndian(bytes, 28, 2) == 24 && width > 0 && height > 0 && 54 + rowSize * height == bytes.size();
}

std::string smallPhotographJpeg()
{
    // A smooth gradient: red 60 to 154 across, green 90 to 129 down, blue 120 + x − y from 81 to
    // 167, all within a byte.
    ImageRows image(48, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            testsupport::setPixel(image, x, y, static_cast<std::uint8_t>(60 + 2 * x), static_cast<std::uint8_t>(90 + y),
                                  static_cast<std::uint8_t>(120 + x - y));
    // Three bright pixels at (20,15), (30,25) and (31,25) stand out from the gradient.
    testsupport::setPixel(image, 20, 15, 255, 255, 255);
    testsupport::setPixel(image, 30, 25, 250, 240, 250);
    testsupport::setPixel(image, 31, 25, 250, 240, 250);
    return encodedJpeg(image);
}

std::string smallDarkFrameJpeg()
{
    ImageRows image = testsupport::makeImage(48, 40, 0, 0, 0);
    testsupport::setPixel(image, 20, 15, 200, 200, 200);
    testsupport::setPixel(image, 30, 25, 180, 160, 170);
    testsupport::setPixel(image, 31, 25, 180, 160, 170);
    return encodedJpeg(image);
}

}  // namespace fuzzsupport
