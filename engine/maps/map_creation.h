#pragma once

struct EngineOptions;

// Scans the dark frame `options.inputFile` and writes its hot-pixel blocks to `options.pixelMapFile`.
void createPixelMap(const EngineOptions& options);
