#pragma once

#include "Palette.h"

#include <cairo.h>

namespace assets {

// Corner radii of a rectangle, clockwise from the top-left.
struct Corners {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;
};

constexpr Corners allCorners(double r) {
    return {r, r, r, r};
}

void setColor(cairo_t* cr, Rgb color, double alpha = 1.0);

// Adds a closed rectangle path with rounded corners (a radius of 0 gives a sharp corner).
void roundedRectPath(cairo_t* cr, double x, double y, double w, double h, Corners corners);

void fillRoundedRect(cairo_t* cr, double x, double y, double w, double h, Corners corners,
                     Rgb color, double alpha = 1.0);

void fillCircle(cairo_t* cr, double cx, double cy, double radius, Rgb color, double alpha = 1.0);

// Fills the annulus between the two radii.
void fillRing(cairo_t* cr, double cx, double cy, double outerRadius, double innerRadius, Rgb color,
              double alpha = 1.0);

// A round avatar placeholder filling a size x size square: a tinted disc with a white head and
// shoulders. Opaque everywhere inside the disc, so it also serves as a clip shape.
void drawAvatar(cairo_t* cr, double size);

} // namespace assets
