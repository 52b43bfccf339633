#pragma once

#include <functional>
#include <vector>

#include "common/image_rows.h"
#include "common/parallel.h"
#include "common/pixel_undo_log.h"
#include "common/row_arrival.h"
#include "imagefiles/jpeg_input.h"

// Re-encoding a repaired block with the input's own tables rounds every DCT coefficient back onto
// the grid the input was already on. A repair of one or two pixels shifts each coefficient by less
// than half a step, so much of it rounds away and the spot comes back at half strength or more.
//
// Moves the samples a repair changed in `work` (YCbCr, as decoded without colour conversion) so that
// the blocks encoded with the input's quantisation come out as close to the repair as the steps
// allow. Per block it chooses the quantised coefficients: from a plain encoding's, it steps single
// coefficients by one quantisation step where that brings the decoded block closer to the repair,
// weighing the repaired samples fully and the others little, and never moving one of the others
// more than a few levels further than a plain encoding does; then it settles them, taking single
// steps that bring the repaired samples closer at the least cost to the others, which may move as
// far as coding noise does; then it writes samples that encode to them. A chroma sample shared by
// several pixels moves all of them alike. Blocks whose repair does not stand well clear of their
// own variation (in texture a repair is as likely a false find) and blocks at the image's edges
// are left to a plain encoding.
//
// `decoded` is the input as it was decoded; `changes` lists every pixel where `work` may differ
// from it. Both must outlive the fit. The result does not depend on how the work is shared out.
struct QuantisedComponent;

class QuantisationFit {
public:
    QuantisationFit(const InputJpeg& input, const ImageRows& decoded, ImageRows& work, const PixelUndoLog& changes);
    ~QuantisationFit();

    // Fits the blocks from the top down, a stripe of MCU rows at a time; after each stripe tells
    // `rowsDone` how many rows of `work` from the top are final. Allocates nothing and throws nothing,
    // so it can run beside an encoder that waits for the rows.
    void fitRows(const std::function<void(int rows)>& rowsDone = {}) const;

private:
    const ImageRows& decoded_;
    ImageRows& work_;
    std::vector<QuantisedComponent> components_;
    int stripeHeight_ = 8;
};

// Runs a fit beside the encoder of `work`: on a thread of its own, which tells rowsReady() each stripe
// as it is done, when `beside` and a thread can be had. Otherwise the fit is done before the
// constructor returns and rowsReady() is null. finish(), or the destructor, waits for the thread.
class FitBesideEncoder {
public:
    FitBesideEncoder(const QuantisationFit& fit, bool beside);
    RowArrival* rowsReady();
    void finish();

private:
    RowArrival fitted_;
    ParallelTasks task_;
    bool beside_ = false;
};
