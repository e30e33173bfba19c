#include "Images.h"

#include "Canvas.h"
#include "Shapes.h"

#include <numbers>

namespace assets {
namespace {

constexpr double pi = std::numbers::pi;

// A 60 px white disc: tinted by the loading emblem and used as a stencil.
void drawCircle(cairo_t* cr) {
    fillCircle(cr, 30, 30, 29.5, palette::white);
}

// Two eyes and a gentle smile in line art, drawn in ink so it reads untinted too.
void drawFace(cairo_t* cr) {
    for (double x : {21.0, 39.0}) {
        cairo_save(cr);
        cairo_translate(cr, x, 23);
        cairo_scale(cr, 3.6, 5.0);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * pi);
        cairo_restore(cr);
        setColor(cr, palette::ink);
        cairo_fill(cr);
    }
    cairo_save(cr);
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 30, 30, 13, pi * 0.2, pi * 0.8);
    setColor(cr, palette::ink);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The panel behind a question picture, also its clip shape: a rounded card with a rim and a
// faint picture sign in the middle for a picture that did not arrive.
constexpr int pictureWidth = 420;
constexpr int pictureHeight = 280;

void drawPictureBackground(cairo_t* cr) {
    const Corners corners = allCorners(20);
    fillRoundedRect(cr, 0, 0, pictureWidth, pictureHeight, corners, palette::blueLine);
    fillRoundedRect(cr, 3, 3, pictureWidth - 6, pictureHeight - 6, allCorners(17),
                    palette::blueMist);

    const double cx = pictureWidth / 2.0;
    const double cy = pictureHeight / 2.0;
    cairo_save(cr);
    cairo_set_line_width(cr, 5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    roundedRectPath(cr, cx - 45, cy - 33, 90, 66, allCorners(10));
    setColor(cr, palette::blueLine);
    cairo_stroke(cr);
    cairo_move_to(cr, cx - 36, cy + 24);
    cairo_line_to(cr, cx - 12, cy - 4);
    cairo_line_to(cr, cx + 4, cy + 12);
    cairo_line_to(cr, cx + 16, cy + 2);
    cairo_line_to(cr, cx + 36, cy + 24);
    cairo_close_path(cr);
    cairo_fill(cr);
    fillCircle(cr, cx + 20, cy - 14, 7, palette::blueLine);
    cairo_restore(cr);
}

void writeImage(const std::filesystem::path& path, int w, int h, void (*draw)(cairo_t*)) {
    std::filesystem::create_directories(path.parent_path());
    Canvas canvas(w, h);
    draw(canvas.cr());
    canvas.writePng(path);
}

} // namespace

void writeImages(const std::filesystem::path& resources) {
    writeImage(resources / "img" / "cir_60.png", 60, 60, drawCircle);
    writeImage(resources / "img" / "face_60.png", 60, 60, drawFace);
    writeImage(resources / "Brenvia_fin" / "pic_bg.png", pictureWidth, pictureHeight,
               drawPictureBackground);
}

} // namespace assets
