// Draws one picture through the renderer: a plain, a tinted, a nine-slice, a clipped,
// a radial (30 %) and a rippled copy of one image region, and a text run, into a PNG.
//   render_demo [--image file.png] [--frame x,y,w,h] [--font file.fnt] [--out out.png]
// Without --image it takes resources/ui/ui_atlas.png when present, else a generated picture;
// without --font it takes resources/Brenvia_fin/centrale_light.fnt when present.
#include "engine/font/BitmapFont.h"
#include "engine/font/TextLayout.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/renderer/NineSlice.h"
#include "engine/renderer/RadialProgress.h"
#include "engine/renderer/WaveGrid.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace engine;

// An opaque gradient inside a flat 12-pixel border, which covers columns and rows 0 to 11 and 52
// to 63. Inside it x and y reach at most 51, so the largest colour value is 204 and fits a byte.
Image generatedPicture() {
    Image image(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = image.data() + (y * 64 + x) * 4;
            const bool edge = x < 12 || y < 12 || x >= 52 || y >= 52;
            p[0] = edge ? 40 : static_cast<std::uint8_t>(x * 4);
            p[1] = edge ? 120 : static_cast<std::uint8_t>(y * 4);
            p[2] = 220;
            p[3] = 255;
        }
    }
    return image;
}

// Writes only the alpha channel, since the picture serves as a stencil. The distance is taken from
// pixel centres: at size 128 the pixel (0, 64) lies 63.5 left of the centre and is inside, while
// the corner (0, 0) is outside.
Image circle(int size) {
    Image image(size, size);
    const float r = size / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = x + 0.5f - r, dy = y + 0.5f - r;
            image.data()[(y * size + x) * 4 + 3] = dx * dx + dy * dy < r * r ? 255 : 0;
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    const std::string root = BRENVIA_SOURCE_DIR;
    std::string imagePath = root + "/resources/ui/ui_atlas.png";
    std::string fontPath = root + "/resources/Brenvia_fin/centrale_light.fnt";
    std::string out = "render_demo.png";
    // Stays empty unless --frame is given; an empty frame later becomes the whole picture.
    PixelRect frame{};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--image") {
            imagePath = argv[i + 1];
        } else if (flag == "--font") {
            fontPath = argv[i + 1];
        } else if (flag == "--out") {
            out = argv[i + 1];
        } else if (flag == "--frame" && std::sscanf(argv[i + 1], "%f,%f,%f,%f", &frame.x, &frame.y,
                                                    &frame.width, &frame.height) == 4) {
        } else {
            // Reached by an unknown flag and also by a --frame value without four numbers. A good
            // --frame needs no body above, because its condition has already stored the fields.
            std::fprintf(stderr,
                         "usage: %s [--image f.png] [--frame x,y,w,h] [--font f.fnt] "
                         "[--out out.png]\n",
                         argv[0]);
            return 2;
        }
    }

    Image picture;
    // A file that exists but cannot be loaded also falls back to the generated picture.
    if (!std::filesystem::exists(imagePath) || !picture.loadFromFile(imagePath)) {
        picture = generatedPicture();
    }
    if (frame.width <= 0 || frame.height <= 0) {
        frame = {0, 0, static_cast<float>(picture.width()), static_cast<float>(picture.height())};
    }

    CairoRenderer renderer(600, 854);
    auto texture = renderer.createTexture(picture);
    auto mask = renderer.createTexture(circle(128));
    renderer.beginFrame({235, 240, 248, 255});

    // Scales the longer side to 160 and keeps the proportions: a 64 x 64 frame is enlarged 2.5
    // times, a 320 x 80 one becomes 160 x 40.
    const float fit = 160.0f / std::max(frame.width, frame.height);
    TextureDraw draw;
    draw.texture = texture.get();
    draw.source = frame;
    draw.width = frame.width * fit;
    draw.height = frame.height * fit;
    // Each call returns a copy of the shared draw, so the tint or size set on one sample does not
    // leak into the next.
    auto at = [&](float x, float y) {
        TextureDraw d = draw;
        d.transform = Matrix2D::translation(x, y);
        return d;
    };
    renderer.drawQuad(at(20, 660));
    TextureDraw tinted = at(210, 660);
    tinted.tint = {255, 140, 60};
    renderer.drawQuad(tinted);
    TextureDraw panel = at(400, 620);
    panel.width = 180;
    panel.height = 220;
    // A quarter of the shorter side, so opposite insets together take at most half of the frame
    // and leave a middle to stretch. A 64 x 64 frame gives 16.
    const float inset = std::min(frame.width, frame.height) / 4;
    drawNineSlice(renderer, panel, {inset, inset, inset, inset});

    // Order matters: what is drawn before endMaskStencil forms the stencil, and what follows until
    // endMask is clipped by it. The circle's alpha is either 0 or 255, so a threshold of 0.5
    // separates the two cleanly.
    renderer.beginMask(0.5f);
    TextureDraw stencil;
    stencil.texture = mask.get();
    stencil.source = {0, 0, 128, 128};
    stencil.width = 128;
    stencil.height = 128;
    stencil.transform = Matrix2D::translation(30, 430);
    renderer.drawQuad(stencil);
    renderer.endMaskStencil();
    TextureDraw clipped = at(20, 420);
    clipped.width = clipped.height = 150;
    renderer.drawQuad(clipped);
    renderer.endMask();

    drawRadialProgress(renderer, at(210, 430), 30);

    std::vector<MeshVertex> mesh;
    WaveParams waves;
    waves.phase = 0.35f;
    waves.amplitude = 120;
    // The centre of the quad in its own coordinates; the position on the page comes from the
    // transform passed to drawTriangles.
    waves.vanishingPoint = {draw.width / 2, draw.height / 2};
    buildWaveMesh(waves, draw.width, draw.height, frame, mesh);
    renderer.drawTriangles(at(400, 430), mesh.data(), mesh.size());

    // A missing or unreadable font leaves the pointer null, and the picture is written without the
    // text.
    if (auto font = std::filesystem::exists(fontPath) ? BitmapFont::loadFile(fontPath) : nullptr) {
        std::vector<std::shared_ptr<RendererTexture>> pages;
        for (std::size_t p = 0; p < font->pageFiles().size(); ++p) {
            Image page;
            page.loadFromFile(font->pagePath(static_cast<int>(p)));
            // Pages go in by index because each glyph's page number indexes this vector. It also
            // owns the textures, while the draws hold plain pointers to them.
            pages.push_back(renderer.createTexture(page));
        }
        TextLayoutOptions options;
        // With the text starting at x = 30, this leaves an equal margin of 30 on the right of the
        // 600-wide page.
        options.maxLineWidth = 540;
        options.align = TextAlign::Center;
        const TextLayout layout = layoutText(
            *font, "Siapakah presiden pertama\nRepublik Indonesia? Jawab cepat!", options);
        TextureDraw glyph;
        glyph.tint = {40, 60, 120};
        for (const GlyphQuad& g : layout.glyphs) {
            glyph.texture = pages[static_cast<std::size_t>(g.page)].get();
            glyph.source = g.source;
            glyph.width = g.width;
            glyph.height = g.height;
            glyph.transform = Matrix2D::translation(30 + g.x, 200 + g.y);
            renderer.drawQuad(glyph);
        }
    }
    renderer.endFrame();
    if (!renderer.framebufferImage().saveToPng(out)) {
        return 1;
    }
    std::printf("wrote %s\n", out.c_str());
    return 0;
}
