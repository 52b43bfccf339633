#pragma once

// One block of hot pixels: columns x1..x2 and rows y1..y2, inclusive, repaired with its own fix radius.
struct PixelMapEntry {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    int fixRadius = 0;
    int peakIntensity = 0;  // intensity of the hottest pixel, set by the dark-frame scan
};
