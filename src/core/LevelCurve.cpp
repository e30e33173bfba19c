/*
 * Converts between level and total XP with the sum l * (63 * (l - 1) + 360) / 2: level 2 needs 2 *
 * 423 / 2 = 423.
 */
#include "core/LevelCurve.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace level_curve {

unsigned totalXp(int level) {
    if (level < 1) {
        return 0;
    }
    // The product is exact in double; the halving is single precision.
    const double l = level;
    const float total = std::floor(static_cast<float>(l * (63.0 * (l - 1.0) + 360.0)) * 0.5f);
    // Converting a float beyond the range of unsigned is undefined, so such totals stop at the
    // maximum.
    if (total >= static_cast<float>(std::numeric_limits<unsigned>::max())) {
        return std::numeric_limits<unsigned>::max();
    }
    return static_cast<unsigned>(total);
}

int level(unsigned xp) {
    if (xp == 0) {
        return 0;
    }
    const std::uint32_t radicand = 504u * xp + 88209u;
    // Solves the sum for the level: 180 XP gives sqrt(178929) = 423 and (423 - 297) / 126 = 1,
    // while 179 XP stays just below 1 and floors to 0.
    return static_cast<int>(std::floor((std::sqrt(static_cast<double>(radicand)) - 297.0) / 126.0));
}

} // namespace level_curve
