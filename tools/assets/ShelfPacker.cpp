/*
 * Places rectangles row by row on a page of fixed width and grows the height to fit. It sorts
 * indices instead of the sizes, so each place can be stored at its input position.
 */
#include "ShelfPacker.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>

namespace assets {

PackedPage packShelves(const std::vector<RectSize>& sizes, int pageWidth, int gap) {
    std::vector<std::size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The stable sort keeps equal sizes in input order, which makes the layout repeatable.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (sizes[a].height != sizes[b].height) {
            return sizes[a].height > sizes[b].height;
        }
        return sizes[a].width > sizes[b].width;
    });

    PackedPage page;
    page.width = pageWidth;
    page.places.resize(sizes.size());
    int x = gap;
    int y = gap;
    int shelfHeight = 0;
    for (std::size_t index : order) {
        const RectSize& size = sizes[index];
        if (size.width < 0 || size.height < 0) {
            throw std::invalid_argument("negative rectangle size");
        }
        // Skipped rectangles keep their default place and use up neither space nor a gap.
        if (size.width == 0 || size.height == 0) {
            continue;
        }
        if (size.width + 2 * gap > pageWidth) {
            throw std::invalid_argument("a " + std::to_string(size.width) +
                                        " px wide rectangle does not fit a page of width " +
                                        std::to_string(pageWidth));
        }
        // With width 100 and gap 2, sizes 50x30, 40x20 and 10x10 start at x 2, 54 and 96. The last
        // would end at 108 with its gap, so it opens a new shelf at y = 2 + 30 + 2 = 34.
        if (x + size.width + gap > pageWidth) {
            y += shelfHeight + gap;
            x = gap;
            shelfHeight = 0;
        }
        page.places[index] = RectPlace{x, y};
        x += size.width + gap;
        shelfHeight = std::max(shelfHeight, size.height);
    }
    // Continuing that example, 34 + 10 + 2 = 46 rows are used, and doubling from 1 stops at 64.
    const int used = y + shelfHeight + gap;
    page.height = 1;
    while (page.height < used) {
        page.height *= 2;
    }
    return page;
}

} // namespace assets
