#pragma once

namespace engine {

// A width and a height in points.
struct Size {
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}

    constexpr Size operator*(float factor) const { return {width * factor, height * factor}; }

    friend constexpr bool operator==(const Size&, const Size&) = default;
};

} // namespace engine
