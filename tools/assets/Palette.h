#pragma once

namespace assets {

struct Rgb {
    double r;
    double g;
    double b;
};

constexpr Rgb rgb(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0};
}

// The colours of the untinted artwork. Tinted artwork is drawn white (the game multiplies it
// by the tint); shading on it is a light grey, so a tint keeps its hue and only darkens there.
namespace palette {
constexpr Rgb white = rgb(255, 255, 255);
constexpr Rgb shade = rgb(214, 222, 230);     // lip and rim of tinted panels and buttons
constexpr Rgb ink = rgb(30, 53, 76);          // dark navy: text and line art
constexpr Rgb blue = rgb(47, 128, 237);       // primary
constexpr Rgb blueLight = rgb(184, 214, 248); // avatar placeholders
constexpr Rgb blueMist = rgb(236, 244, 253);  // picture background
constexpr Rgb blueLine = rgb(200, 218, 238);  // picture frame rim
constexpr Rgb green = rgb(46, 204, 113);      // switch on
constexpr Rgb grey = rgb(189, 197, 206);      // switch off
constexpr Rgb divider = rgb(214, 222, 230);   // list dividers
} // namespace palette

} // namespace assets
