/*
 * Measures how far two rendered frames lie apart and turns the measurement into a verdict.
 * compareFrames reduces two pixel buffers to a FrameDifference, and frameCheck holds that against
 * its limits and words the result. thresholdAlpha stands apart from them: it rewrites a cairo
 * surface in place as a hard mask.
 */
#include "FrameCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

FrameDifference compareFrames(const std::uint8_t* a, int strideA, const std::uint8_t* b,
                              int strideB, int width, int height) {
    FrameDifference difference;
    difference.pixels = static_cast<long>(width) * height;
    for (int y = 0; y < height; ++y) {
        // Each buffer has its own stride, so padded rows compare correctly; the offset is widened
        // before multiplying to keep tall frames from overflowing int.
        const std::uint8_t* rowA = a + static_cast<std::ptrdiff_t>(y) * strideA;
        const std::uint8_t* rowB = b + static_cast<std::ptrdiff_t>(y) * strideB;
        for (int x = 0; x < width; ++x) {
            int pixel = 0;
            for (int c = 0; c < 4; ++c) {
                // A pixel is judged by its worst channel and counted once: differences of 1, 3, 0
                // and 2 give 3.
                pixel = std::max(pixel, std::abs(rowA[x * 4 + c] - rowB[x * 4 + c]));
            }
            difference.largest = std::max(difference.largest, pixel);
            difference.beyondTwo += pixel > 2;
        }
    }
    return difference;
}

CheckResult frameCheck(const std::string& what, const FrameDifference& difference, int largest,
                       double share) {
    char detail[256];
    std::snprintf(detail, sizeof detail,
                  "%s: largest channel difference %d (at most %d), %ld of %ld pixels more than 2 "
                  "apart (at most %.1f %%)",
                  what.c_str(), difference.largest, largest, difference.beyondTwo,
                  difference.pixels, share * 100.0);
    const bool passed =
        difference.largest <= largest &&
        static_cast<double>(difference.beyondTwo) <= share * static_cast<double>(difference.pixels);
    return {passed, detail};
}

void thresholdAlpha(cairo_surface_t* surface, float threshold) {
    // A threshold of 0.5 gives 127, so alpha 128 stays and 127 is cleared. NaN fails the
    // comparison and gets limit 0, like zero and negative values.
    const std::uint32_t limit = threshold >= 1.0f || !(threshold > 0.0f)
                                    ? 0u
                                    : static_cast<std::uint32_t>(threshold * 255.0f);
    cairo_surface_flush(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
            row[x] = (row[x] >> 24) > limit ? 0xFF000000u : 0u;
        }
    }
    cairo_surface_mark_dirty(surface);
}
