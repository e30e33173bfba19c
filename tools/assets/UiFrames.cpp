/*
 * Builds the list of UI frames as data plus deferred drawing code: each entry pairs a name and
 * pixel size with a callback that paints it through Cairo. Nothing is drawn while the list is
 * built; a callback runs only when its holder passes it a context. The small factories reuse one
 * set of dimensions for both the entry and its callback, while the other entries repeat their size
 * as literals in the drawing code, so both places must change together.
 */
#include "UiFrames.h"

#include "Shapes.h"

#include <utility>

namespace assets {
namespace {

// The callback outlives this call, so it captures the size and corners by value; capturing by
// reference would leave it reading dead parameters. The name isn't used inside, so moving it into
// the result doesn't affect the drawing.
FrameSpec plainPanel(std::string name, int w, int h, Corners corners, NineSlice slice) {
    return {std::move(name), w, h, slice, [=](cairo_t* cr) {
                fillRoundedRect(cr, 0, 0, w, h, corners, palette::white);
            }};
}

FrameSpec ring(std::string name, int size, double outer, double inner) {
    return {std::move(name), size, size, std::nullopt, [=](cairo_t* cr) {
                fillRing(cr, size / 2.0, size / 2.0, outer, inner, palette::white);
            }};
}

FrameSpec avatar(std::string name, int size) {
    return {std::move(name), size, size, std::nullopt, [=](cairo_t* cr) {
                drawAvatar(cr, size);
            }};
}

FrameSpec toggle(std::string name, bool on) {
    return {std::move(name), 96, 48, std::nullopt, [=](cairo_t* cr) {
                fillRoundedRect(cr, 0, 0, 96, 48, allCorners(24),
                                on ? palette::green : palette::grey);
                // The knob centres on one of the pill's end caps: 96 - 24 = 72 when on, 24 when
                // off. A radius of 19 inside the cap's 24 leaves a 5 px coloured border.
                const double knobX = on ? 72 : 24;
                // The shadow sits 1.5 px lower and goes first, so the white knob covers all but
                // its lower edge.
                fillCircle(cr, knobX, 25.5, 19, palette::ink, 0.18);
                fillCircle(cr, knobX, 24, 19, palette::white);
            }};
}

// A tinted box with a shaded lip along its bottom edge.
void drawLippedBox(cairo_t* cr, double w, double h, double radius, double rim, double lip) {
    fillRoundedRect(cr, 0, 0, w, h, allCorners(radius), palette::shade);
    // The white box ends at h - lip, leaving the shade visible below it. With h 64, rim 2 and lip
    // 6 it spans y 2 to 58. Its radius shrinks by the rim to keep both curves concentric at the
    // top, so rim must not exceed radius.
    fillRoundedRect(cr, rim, rim, w - 2 * rim, h - rim - lip, allCorners(radius - rim),
                    palette::white);
}

void drawChevron(cairo_t* cr) {
    // Saving the state keeps the pen width, cap and join from leaking into whatever is drawn next
    // on this context.
    cairo_save(cr);
    cairo_set_line_width(cr, 5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 7, 6);
    cairo_line_to(cr, 18, 18);
    cairo_line_to(cr, 7, 30);
    setColor(cr, palette::white);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Painted back to front: a soft shadow, a dark disc, then a white disc 2 px smaller in radius that
// leaves the dark one showing as an outline. The shadow reaches y 31.5, just inside the 32 px
// frame.
void drawMarker(cairo_t* cr) {
    fillCircle(cr, 16, 17.5, 14, palette::ink, 0.30);
    fillCircle(cr, 16, 16, 13.5, palette::ink, 0.55);
    fillCircle(cr, 16, 16, 11.5, palette::white);
}

void drawDivider(cairo_t* cr) {
    // The gradient runs across the full 300 px, so the line is solid from x 45 to 255 and fades
    // out over 45 px at each end.
    cairo_pattern_t* fade = cairo_pattern_create_linear(0, 0, 300, 0);
    cairo_pattern_add_color_stop_rgba(fade, 0.0, palette::divider.r, palette::divider.g,
                                      palette::divider.b, 0.0);
    cairo_pattern_add_color_stop_rgba(fade, 0.15, palette::divider.r, palette::divider.g,
                                      palette::divider.b, 1.0);
    cairo_pattern_add_color_stop_rgba(fade, 0.85, palette::divider.r, palette::divider.g,
                                      palette::divider.b, 1.0);
    cairo_pattern_add_color_stop_rgba(fade, 1.0, palette::divider.r, palette::divider.g,
                                      palette::divider.b, 0.0);
    cairo_rectangle(cr, 0, 0, 300, 2);
    cairo_set_source(cr, fade);
    cairo_fill(cr);
    // The context holds its own reference to the pattern as its source, so this releases only the
    // local one.
    cairo_pattern_destroy(fade);
}

} // namespace

std::vector<FrameSpec> uiFrames() {
    std::vector<FrameSpec> frames;
    // Tinted panels and buttons.
    frames.push_back({"kotak.png", 48, 48, NineSlice{16, 16, 16, 19}, [](cairo_t* cr) {
                          drawLippedBox(cr, 48, 48, 12, 0, 3);
                      }});
    frames.push_back(plainPanel("kotak2.png", 8, 8, {}, {2, 2, 2, 2}));
    frames.push_back(plainPanel("list.png", 32, 32, allCorners(8), {10, 10, 10, 10}));
    // The insets of 18 enclose the 16 px rounded corners, so stretching never distorts them; the
    // square bottom edge needs only 4. The next entry mirrors this vertically.
    frames.push_back(plainPanel("BG_list_top.png", 48, 40, {16, 16, 0, 0}, {18, 18, 18, 4}));
    frames.push_back(plainPanel("BG_list_bot.png", 48, 40, {0, 0, 16, 16}, {18, 4, 18, 18}));
    frames.push_back(plainPanel("BG_list_full.png", 48, 48, allCorners(16), {18, 18, 18, 18}));
    // The bottom inset is larger because the lip lifts the white box's lower curve: it starts 6 +
    // 16 = 22 px above the frame's bottom, inside the 24.
    frames.push_back({"but_opt.png", 64, 64, NineSlice{20, 20, 20, 24}, [](cairo_t* cr) {
                          drawLippedBox(cr, 64, 64, 18, 2, 6);
                      }});
    // Rings, dots and marks the game colours.
    frames.push_back(ring("lvl.png", 96, 47.5, 37.5));
    frames.push_back(ring("bar_timer_bg.png", 92, 45.5, 37.5));
    frames.push_back(ring("ring_foto_54_for_50px.png", 54, 27, 24));
    frames.push_back(ring("ring_foto_86.png", 94, 47, 42));
    frames.push_back({"dot.png", 20, 20, std::nullopt, [](cairo_t* cr) {
                          fillCircle(cr, 10, 10, 9.5, palette::white);
                      }});
    frames.push_back({"pentil.png", 32, 32, std::nullopt, drawMarker});
    frames.push_back({"panahkanan.png", 24, 36, std::nullopt, drawChevron});
    // Round photo placeholders; their discs are also the clip shapes of the photos.
    frames.push_back(avatar("sample_friend_list.png", 50));
    frames.push_back(avatar("sample_ingame.png", 86));
    frames.push_back(avatar("bg_foto2.png", 120));
    // Untinted pieces in the palette.
    frames.push_back(toggle("on.png", true));
    frames.push_back(toggle("off.png", false));
    // Insets of 16 match the corner radius and leave a 12 by 2 px centre to stretch.
    frames.push_back({"bulet_kecil.png", 44, 34, NineSlice{16, 16, 16, 16}, [](cairo_t* cr) {
                          fillRoundedRect(cr, 0, 0, 44, 34, allCorners(16), palette::blue);
                      }});
    frames.push_back({"pembagi.png", 300, 2, std::nullopt, drawDivider});
    return frames;
}

} // namespace assets
