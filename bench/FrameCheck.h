#pragma once

#include "RatioReporter.h"

#include <cairo.h>

#include <cstdint>
#include <string>

// How far two frames of four-byte pixels of one size lie apart.
struct FrameDifference {
    int largest = 0;    // the largest difference of one channel
    long beyondTwo = 0; // pixels with a channel more than 2 apart
    long pixels = 0;
};

FrameDifference compareFrames(const std::uint8_t* a, int strideA, const std::uint8_t* b,
                              int strideB, int width, int height);

// Passes when no channel is more than `largest` apart and at most `share` of the pixels have a
// channel more than 2 apart.
CheckResult frameCheck(const std::string& what, const FrameDifference& difference, int largest,
                       double share);

// Keeps only where the alpha exceeds `threshold` (0..1), opaque there, as the renderer's masks
// do; a threshold of 1 or more keeps any coverage.
void thresholdAlpha(cairo_surface_t* surface, float threshold);
