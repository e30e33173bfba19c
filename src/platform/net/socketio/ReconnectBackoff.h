#pragma once

#include <chrono>

namespace platform {

// Delay before a reconnection attempt: doubling from the minimum, capped at the maximum, with
// up to half of it added or taken away at random, and always within [minimum, maximum].
struct ReconnectBackoff {
    std::chrono::milliseconds minimum{1000};
    std::chrono::milliseconds maximum{5000};

    // attempt counts from 0; random is uniform in [0, 1).
    std::chrono::milliseconds delay(int attempt, double random) const;
};

} // namespace platform
