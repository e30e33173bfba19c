/*
 * Provides the cairo drawing helpers that the artwork is composed from. The fill functions build a
 * path, set the colour and fill, which also consumes the path, so the next shape starts clean.
 * Only the helpers that change the clip, the fill rule or the transformation save and restore the
 * context; the source colour otherwise stays set after a call.
 */
#include "Shapes.h"

#include <numbers>

namespace assets {

void setColor(cairo_t* cr, Rgb color, double alpha) {
    cairo_set_source_rgba(cr, color.r, color.g, color.b, alpha);
}

void roundedRectPath(cairo_t* cr, double x, double y, double w, double h, Corners c) {
    constexpr double quarter = std::numbers::pi / 2;
    // Starting a new sub-path stops cairo from drawing a line from an earlier current point to the
    // first arc. Between the arcs that same joining line is wanted: it forms the straight edges.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - c.topRight, y + c.topRight, c.topRight, -quarter, 0);
    cairo_arc(cr, x + w - c.bottomRight, y + h - c.bottomRight, c.bottomRight, 0, quarter);
    cairo_arc(cr, x + c.bottomLeft, y + h - c.bottomLeft, c.bottomLeft, quarter, 2 * quarter);
    cairo_arc(cr, x + c.topLeft, y + c.topLeft, c.topLeft, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

void fillRoundedRect(cairo_t* cr, double x, double y, double w, double h, Corners corners,
                     Rgb color, double alpha) {
    roundedRectPath(cr, x, y, w, h, corners);
    setColor(cr, color, alpha);
    cairo_fill(cr);
}

void fillCircle(cairo_t* cr, double cx, double cy, double radius, Rgb color, double alpha) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
    setColor(cr, color, alpha);
    cairo_fill(cr);
}

void fillRing(cairo_t* cr, double cx, double cy, double outerRadius, double innerRadius, Rgb color,
              double alpha) {
    cairo_save(cr);
    // Both circles run in the same direction, so the default winding rule would fill the hole.
    // Under even-odd the inner disc is covered twice and stays empty.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, outerRadius, 0, 2 * std::numbers::pi);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, innerRadius, 0, 2 * std::numbers::pi);
    setColor(cr, color, alpha);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawAvatar(cairo_t* cr, double size) {
    const double c = size / 2;
    cairo_save(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, c, c, c, 0, 2 * std::numbers::pi);
    setColor(cr, palette::blueLight);
    // The path is preserved because the clip below reuses the disc, which trims the shoulders to
    // its outline.
    cairo_fill_preserve(cr);
    cairo_clip(cr);
    fillCircle(cr, c, size * 0.40, size * 0.19, palette::white);
    cairo_new_sub_path(cr);
    cairo_save(cr);
    // For a size of 100 the shoulders are an ellipse centred at (50, 98) that spans y from 64 to
    // 132, so its lower part falls outside the disc. The scaling is undone before the fill, as the
    // path already holds the transformed points.
    cairo_translate(cr, c, size * 0.98);
    cairo_scale(cr, size * 0.36, size * 0.34);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    setColor(cr, palette::white);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace assets
