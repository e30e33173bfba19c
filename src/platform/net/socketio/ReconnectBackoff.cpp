/*
 * Turns an attempt number and a random draw into a reconnection delay.
 */
#include "platform/net/socketio/ReconnectBackoff.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::chrono::milliseconds ReconnectBackoff::delay(int attempt, double random) const {
    const double low = static_cast<double>(minimum.count());
    const double high = static_cast<double>(std::max(maximum, minimum).count());
    const double base = std::min(low * std::pow(2.0, std::clamp(attempt, 0, 30)), high);
    // The draw scales base by 0.5 to 1.5: with limits 1000 and 5000, attempt 1 gives 1000 to 3000.
    const double jittered = base * (1.0 + 0.5 * (2.0 * std::clamp(random, 0.0, 1.0) - 1.0));
    return std::chrono::milliseconds(std::llround(std::clamp(jittered, low, high)));
}

} // namespace platform
