#pragma once

#include <vector>

#include "common/run_state.h"

class ImageRows;

struct ColourHaloPixel {
    int x;
    int y;
};

// Restores the colour (chroma) that JPEG smeared from a repaired hot pixel at (x, y) into itself
// and, with `includeNeighbors`, into its eight neighbours: chroma subsampling spreads a coloured hot
// pixel over the 2 x 2 or 2 x 1 cell around it, where repairing the pixel alone leaves most of the
// colour behind. A pixel whose chroma (Cb or Cr, each on its own) lies off the median of the rings
// 2 and 3 pixels out from (x, y) on the same side as the hot pixel's gets that median; its
// brightness is kept. Reads chroma from `input`, writes into `work`, and appends each pixel it
// changed to `written`. Works on YCbCr samples as they are and on RGB samples by converting them.
void repairColourHalo(const RunState& state, const ImageRows& input, ImageRows& work, int x, int y,
                      bool includeNeighbors, std::vector<ColourHaloPixel>& written);
