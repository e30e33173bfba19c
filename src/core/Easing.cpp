/*
 * Maps elapsed time to a value that runs from b at t = 0 to b + c at t = d. The time is divided by
 * d, so d must not be zero, and t is not clamped.
 */
#include "core/Easing.h"

namespace easing {

float easeOutQuad(float t, float b, float c, float d) {
    const float u = t / d;
    return -c * u * (u - 2.0f) + b;
}

float easeOutQuart(float t, float b, float c, float d) {
    const float v = t / d - 1.0f;
    return -c * (v * v * v * v - 1.0f) + b;
}

float easeOutBounce(float t, float b, float c, float d) {
    float u = t / d;
    if (u < 1.0f / 2.75f) {
        return c * (7.5625f * u * u) + b;
    }
    if (u < 2.0f / 2.75f) {
        u -= 1.5f / 2.75f;
        return c * (7.5625f * u * u + 0.75f) + b;
    }
    if (u < 2.5 / 2.75) {
        u -= 2.25f / 2.75f;
        return c * (7.5625f * u * u + 0.9375f) + b;
    }
    u -= 2.625f / 2.75f;
    return c * (7.5625f * u * u + 0.984375f) + b;
}

} // namespace easing
