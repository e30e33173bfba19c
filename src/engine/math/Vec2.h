/*
 * Adds, scales and measures pairs of floats; the binary operators return new values, and distance
 * is built from subtraction and length.
 */
#pragma once

#include <cmath>

namespace engine {

// A point or a vector in points.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float xValue, float yValue) : x(xValue), y(yValue) {}

    constexpr Vec2 operator+(const Vec2& other) const { return {x + other.x, y + other.y}; }
    constexpr Vec2 operator-(const Vec2& other) const { return {x - other.x, y - other.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float factor) const { return {x * factor, y * factor}; }
    // No check for zero: by IEEE rules a zero divisor gives infinities or NaN.
    constexpr Vec2 operator/(float divisor) const { return {x / divisor, y / divisor}; }
    constexpr Vec2& operator+=(const Vec2& other) {
        x += other.x;
        y += other.y;
        return *this;
    }
    constexpr Vec2& operator-=(const Vec2& other) {
        x -= other.x;
        y -= other.y;
        return *this;
    }

    // hypot avoids the overflow that squaring large floats could cause; (3, 4) gives 5.
    float length() const { return std::hypot(x, y); }
    float distance(const Vec2& other) const { return (*this - other).length(); }

    // Exact comparison, without a tolerance for rounding.
    friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
};

} // namespace engine
