#pragma once

// What the fuzz targets share: the whole engine run inside the target's process, a scratch folder,
// and the checks that every run must pass whatever its input.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fuzzsupport {

// The status the engine's process would end with (0, 1 or -1), as fleckfixMain returns it.
// Standard output goes to /dev/null; image memory is capped so that no run takes long.
int runEngineInProcess(const std::vector<std::string>& arguments);

// A fresh folder for one target's files, removed at exit.
const std::filesystem::path& scratchFolder();

// Stops the fuzzer with `what` on standard error (a crash that libFuzzer records with its input)
// when `condition` is false.
void require(bool condition, const char* what);

void writeFile(const std::filesystem::path& path, const void* data, std::size_t size);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// Every file of a folder by name, with its bytes.
using FolderContents = std::map<std::string, std::string>;
FolderContents folderContents(const std::filesystem::path& folder);

// An output file the engine has not finished (".name.fleckfix-XXXXXX") lies in `folder`.
bool holdsUnfinishedOutput(const std::filesystem::path& folder);

// The file decodes with libjpeg without an error or a warning of damaged data (warnings about
// copied metadata, such as an unknown JFIF version, are allowed).
bool decodesCleanly(const std::filesystem::path& jpeg);

// The file is a whole 24-bit BMP: its headers agree with each other and with its length.
bool isCompleteBmp(const std::filesystem::path& bmp);

// Small JPEGs for runs that need a valid input: a photograph-like picture with a few hot pixels,
// and a black dark frame with hot pixels at the same places.
std::string smallPhotographJpeg();
std::string smallDarkFrameJpeg();

}  // namespace fuzzsupport
