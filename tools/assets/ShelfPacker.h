#pragma once

#include <vector>

namespace assets {

struct RectSize {
    int width = 0;
    int height = 0;
};

struct RectPlace {
    int x = 0;
    int y = 0;
};

struct PackedPage {
    int width = 0;
    int height = 0;
    std::vector<RectPlace> places; // in the order of the input sizes
};

// Packs rectangles into rows ("shelves") on a page of the given width, tallest first, with
// `gap` transparent pixels around and between them. The page height is the smallest power of
// two that holds every row. Empty rectangles are placed at (0, 0). The result depends only on
// the input, so repeated runs give the same layout.
PackedPage packShelves(const std::vector<RectSize>& sizes, int pageWidth, int gap);

} // namespace assets
