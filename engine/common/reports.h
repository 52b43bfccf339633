#pragma once

struct EngineOptions;
struct ImageInfo;
struct PassStatistics;

// The settings report (level 1) for the image being processed: the repair input, or in
// map-creation mode the dark frame being scanned.
void printSettingsReport(const EngineOptions& options, const ImageInfo& image);

// The per-pass statistics report (level 1) at the end of a repair run.
void printStatistics(const EngineOptions& options, const PassStatistics& statistics, long long pixelCount);
