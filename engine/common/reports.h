#pragma once

struct EngineOptions;
struct ImageInfo;
struct PassStatistics;

// The report names of the algorithms that a run's options ask for (the secondary detection's is
// printed only when there is one).
struct AlgorithmNames {
    const char* primaryDetection = "";
    const char* secondaryDetection = "";
    const char* interpolation = "";
};

// The settings report (level 1) for the image being processed: the repair input, or in
// map-creation mode the dark frame being scanned.
void printSettingsReport(const EngineOptions& options, const AlgorithmNames& algorithms, const ImageInfo& image);

// The per-pass statistics report (level 1) at the end of a repair run.
void printStatistics(const EngineOptions& options, const PassStatistics& statistics, long long pixelCount);
