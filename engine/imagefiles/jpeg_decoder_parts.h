#pragma once

// libjpeg's decoder with its error trap; shared by the JPEG reading and writing code only.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// The library's standard error manager whose exit routine prints the message and jumps back to
// the step that armed it. Each decoder and encoder has its own.
struct JpegErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Sets up `trap` as the error manager of a libjpeg object.
jpeg_error_mgr* installJpegErrorTrap(JpegErrorTrap& trap);

struct JpegDecoderParts {
    jpeg_decompress_struct decoder{};
    JpegErrorTrap trap{};
    std::FILE* file = nullptr;
    bool created = false;
};
