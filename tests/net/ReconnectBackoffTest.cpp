/*
 * Checks reconnect delays against fixed random values, so the jitter is repeatable.
 */
#include "platform/net/socketio/ReconnectBackoff.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

TEST(ReconnectBackoff, DoublesWithJitterWithinOneToFiveSeconds) {
    const platform::ReconnectBackoff backoff;
    struct Case {
        int attempt;
        double random;
        milliseconds expected;
    };
    // The doubled base is capped at 5000 ms before the jitter factor of 0.5 + random: attempt 3 at
    // 0.0 gives 5000 * 0.5 = 2500, not 4000. A negative attempt counts as 0.
    const Case cases[] = {
        {0, 0.0, milliseconds(1000)}, // 500 ms raised to the minimum
        {0, 0.5, milliseconds(1000)},    {0, 0.999, milliseconds(1499)},
        {1, 0.0, milliseconds(1000)},    {1, 0.5, milliseconds(2000)},
        {2, 0.5, milliseconds(4000)},    {2, 0.9, milliseconds(5000)}, // capped
        {3, 0.0, milliseconds(2500)},    {3, 0.5, milliseconds(5000)},
        {1000, 0.3, milliseconds(4000)}, {-4, 0.5, milliseconds(1000)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(backoff.delay(c.attempt, c.random), c.expected)
            << "attempt " << c.attempt << " random " << c.random;
    }
}

} // namespace
