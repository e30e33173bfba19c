/*
 * Turns UTF-8 text into positioned glyph quads for a bitmap font. The text is decoded to code
 * points, split into paragraphs at newlines, and broken into lines that are index ranges over
 * those code points. The widest line and the line count then fix the size of the content box,
 * which has to be known before any quad is placed, because alignment and the upward y axis are
 * both measured from it.
 */
#include "engine/font/TextLayout.h"

#include <algorithm>

namespace engine {

void decodeUtf8(std::string_view text, std::vector<std::uint32_t>& out) {
    out.clear();
    constexpr std::uint32_t kReplacement = 0xFFFD;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        // The smallest code point that needs this many bytes; a lower result is an overlong form
        // and is rejected below. C0 80 decodes to 0, under 0x80, so it becomes U+FFFD.
        std::uint32_t minimum = 0;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
            minimum = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        for (; j < text.size() && j <= i + static_cast<std::size_t>(extra); ++j) {
            const auto c = static_cast<unsigned char>(text[j]);
            if ((c & 0xC0) != 0x80) {
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Rejects sequences cut short, overlong forms, values past the Unicode range and UTF-16
        // surrogates.
        if (j != i + 1 + static_cast<std::size_t>(extra) || cp < minimum || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            // Resumes at the byte that broke the sequence, so E2 82 41 gives one U+FFFD and then
            // 'A' rather than swallowing the letter.
            i = std::max(j, i + 1);
            continue;
        }
        out.push_back(cp);
        i = j;
    }
}

namespace {

// A half-open range [begin, end) of code point indices, with its width in whole font units.
struct Line {
    std::size_t begin;
    std::size_t end;
    int width;
};

// Pen advance of `cp` after `previous` (0 at a line start); 0 for characters the font lacks.
int advance(const BitmapFont& font, std::uint32_t previous, std::uint32_t cp) {
    const FontGlyph* g = font.glyph(cp);
    if (g == nullptr) {
        return 0;
    }
    return (previous != 0 ? font.kerning(previous, cp) : 0) + g->xadvance;
}

int measure(const BitmapFont& font, const std::vector<std::uint32_t>& cps, std::size_t begin,
            std::size_t end) {
    int pen = 0;
    std::uint32_t previous = 0;
    for (std::size_t k = begin; k < end; ++k) {
        pen += advance(font, previous, cps[k]);
        previous = cps[k];
    }
    return pen;
}

// Greedy wrapping: each pass of the outer loop scans from `start` for the first character that
// does not fit, emits one line and continues after the break. An empty paragraph still gives one
// line of width 0, which is how blank lines keep their height.
void breakParagraph(const BitmapFont& font, const std::vector<std::uint32_t>& cps,
                    std::size_t begin, std::size_t end, float maxWidth, std::vector<Line>& lines) {
    // Written as a negation so that NaN, like zero and negative widths, means no limit.
    if (!(maxWidth > 0.0f)) {
        lines.push_back({begin, end, measure(font, cps, begin, end)});
        return;
    }
    std::size_t start = begin;
    while (true) {
        int pen = 0;
        std::uint32_t previous = 0;
        bool sawWord = false;
        // `end` stands for "no space seen yet" here and for "everything fits" in `lineEnd`.
        std::size_t lastSpace = end;
        std::size_t lineEnd = end;
        std::size_t next = end;
        for (std::size_t k = start; k < end; ++k) {
            const std::uint32_t cp = cps[k];
            const int step = advance(font, previous, cp);
            if (cp == ' ') {
                // Spaces before the first word are no break point; breaking there would emit a
                // line without any word.
                if (sawWord) {
                    lastSpace = k;
                }
            } else if (sawWord && static_cast<float>(pen + step) > maxWidth) {
                if (lastSpace != end) {
                    lineEnd = lastSpace;
                    next = lastSpace;
                } else {
                    lineEnd = k;
                    next = k;
                }
                break;
            } else {
                sawWord = true;
            }
            pen += step;
            previous = cp;
        }
        if (lineEnd == end) {
            lines.push_back({start, end, measure(font, cps, start, end)});
            return;
        }
        // The break is at the last space of a run, so earlier spaces of that run are dropped here
        // to keep them out of the width used for alignment.
        std::size_t trimmed = lineEnd;
        while (trimmed > start && cps[trimmed - 1] == ' ') {
            --trimmed;
        }
        lines.push_back({start, trimmed, measure(font, cps, start, trimmed)});
        while (next < end && cps[next] == ' ') {
            ++next;
        }
        if (next >= end) {
            return;
        }
        start = next;
    }
}

} // namespace

void layoutText(const BitmapFont& font, std::string_view utf8, const TextLayoutOptions& options,
                TextLayout& out) {
    out.glyphs.clear();
    out.lineWidths.clear();
    out.width = 0;
    out.height = 0;
    if (utf8.empty()) {
        return;
    }
    std::vector<std::uint32_t> cps;
    decodeUtf8(utf8, cps);
    std::vector<Line> lines;
    std::size_t paragraph = 0;
    // Runs one step past the last code point so the final paragraph is flushed too; "a\n"
    // therefore yields two lines, the second empty.
    for (std::size_t k = 0; k <= cps.size(); ++k) {
        if (k == cps.size() || cps[k] == '\n') {
            breakParagraph(font, cps, paragraph, k, options.maxLineWidth, lines);
            paragraph = k + 1;
        }
    }

    int widest = 0;
    for (const Line& line : lines) {
        widest = std::max(widest, line.width);
        out.lineWidths.push_back(static_cast<float>(line.width));
    }
    const int lineHeight = font.lineHeight();
    out.width = static_cast<float>(widest);
    out.height = static_cast<float>(lineHeight * static_cast<int>(lines.size()));
    const float alignFactor = options.align == TextAlign::Left     ? 0.0f
                              : options.align == TextAlign::Center ? 0.5f
                                                                   : 1.0f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        // Lines align against the widest line, not `maxLineWidth`: with a widest line of 100, a
        // centred line of 60 starts at 20.
        const float left = static_cast<float>(widest - line.width) * alignFactor + options.offsetX;
        const float top =
            out.height - static_cast<float>(lineHeight * static_cast<int>(i)) + options.offsetY;
        int pen = 0;
        std::uint32_t previous = 0;
        for (std::size_t k = line.begin; k < line.end; ++k) {
            const std::uint32_t cp = cps[k];
            const FontGlyph* g = font.glyph(cp);
            if (g == nullptr) {
                continue;
            }
            if (previous != 0) {
                pen += font.kerning(previous, cp);
            }
            previous = cp;
            // Glyphs without an area, such as a typical space, produce no quad but still move the
            // pen.
            if (g->width > 0 && g->height > 0) {
                GlyphQuad quad;
                quad.page = g->page;
                quad.source = {static_cast<float>(g->x), static_cast<float>(g->y),
                               static_cast<float>(g->width), static_cast<float>(g->height)};
                quad.x = left + static_cast<float>(pen + g->xoffset);
                quad.y = top - static_cast<float>(g->yoffset + g->height);
                quad.width = static_cast<float>(g->width);
                quad.height = static_cast<float>(g->height);
                quad.line = i;
                out.glyphs.push_back(quad);
            }
            pen += g->xadvance;
        }
    }
}

TextLayout layoutText(const BitmapFont& font, std::string_view utf8,
                      const TextLayoutOptions& options) {
    TextLayout out;
    layoutText(font, utf8, options, out);
    return out;
}

} // namespace engine
