/*
 * Checks bitmap font parsing, text layout and the font cache against a tiny fixture font whose
 * metrics are small whole numbers, so every expected width and position can be worked out by hand.
 * Parsing and layout failures are read back through return values and captured log lines. The
 * layout tests share one font through tinyFont, and lineTexts turns a finished layout back into
 * strings so that wrapping can be compared as text. The cache test works on process-wide
 * singletons and clears the cache before and after itself.
 */
#include "engine/base/Log.h"
#include "engine/font/BitmapFont.h"
#include "engine/font/FontCache.h"
#include "engine/font/TextLayout.h"
#include "engine/platform/FileUtils.h"
#include "support/engine/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace engine;

const std::string kFixtures = ENGINE_RENDER_FIXTURES;

using support::LogCapture;

// The function-local static loads the font on the first call and hands the same pointer to later
// callers, so a null result from a failed load would be kept as well.
std::shared_ptr<BitmapFont> tinyFont() {
    static auto font = BitmapFont::loadFile(kFixtures + "/tiny.fnt");
    return font;
}

std::vector<std::string> lineTexts(std::string_view text, float maxWidth) {
    // Rebuild each line's text from the glyph quads' source x (unique per glyph in the fixture).
    const auto font = tinyFont();
    TextLayoutOptions options;
    options.maxLineWidth = maxWidth;
    const TextLayout layout = layoutText(*font, text, options);
    // One string per measured line, so a line without glyphs still appears as an empty entry.
    std::vector<std::string> lines(layout.lineWidths.size());
    for (const GlyphQuad& quad : layout.glyphs) {
        // Spaces make no quads, so they vanish from the rebuilt text: "ab ab" on one line comes
        // back as "abab". Any source x not listed falls through to 'g', so a new fixture glyph
        // needs its own entry here.
        const char c = quad.source.x == 2    ? 'A'
                       : quad.source.x == 8  ? 'V'
                       : quad.source.x == 14 ? 'a'
                       : quad.source.x == 20 ? 'b'
                                             : 'g';
        lines[quad.line] += c;
    }
    return lines;
}

TEST(BitmapFont, ParsesMetricsPagesCharsAndKerning) {
    const auto font = tinyFont();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->face(), "Tiny Test");
    EXPECT_EQ(font->size(), 10);
    EXPECT_EQ(font->lineHeight(), 10);
    EXPECT_EQ(font->base(), 8);
    EXPECT_EQ(font->scaleW(), 64);
    ASSERT_EQ(font->pageFiles().size(), 1u);
    // The page file name is resolved against the folder of the .fnt file, not the working
    // directory.
    EXPECT_EQ(font->pagePath(0), kFixtures + "/tiny.png");
    EXPECT_EQ(font->glyphCount(), 7u);
    const FontGlyph* a = font->glyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x, 2);
    EXPECT_EQ(a->width, 5);
    EXPECT_EQ(a->yoffset, 1);
    EXPECT_EQ(a->xadvance, 6);
    // 233 is U+00E9, the character that the width test below feeds in as the UTF-8 bytes C3 A9.
    EXPECT_NE(font->glyph(233), nullptr);
    EXPECT_EQ(font->glyph('Z'), nullptr);
    // Kerning belongs to an ordered pair: A then V is pulled together by 2, while V then A has no
    // entry and gives 0.
    EXPECT_EQ(font->kerning('A', 'V'), -2);
    EXPECT_EQ(font->kerning('V', 'A'), 0);
}

TEST(BitmapFont, MalformedFilesGiveNullAndOneLineNamingFileAndLine) {
    const std::string common = "common lineHeight=10 base=8 scaleW=64 scaleH=64 pages=1\n";
    const std::string page = "page id=0 file=\"p.png\"\n";
    const std::string glyph = "char id=65 x=0 y=0 width=5 height=5 xoffset=0 yoffset=0 "
                              "xadvance=6 page=0\n";
    struct Case {
        const char* name;
        std::string text;
        const char* where;
    } cases[] = {
        {"empty", "", "bad.fnt:0:"},
        {"no common", page + glyph, "bad.fnt:1:"},
        {"bad number",
         common + page +
             "char id=65 x=1a y=0 width=5 height=5 xoffset=0 "
             "yoffset=0 xadvance=6 page=0\n",
         "bad.fnt:3:"},
        {"missing advance", common + page + "char id=65 x=0 y=0 width=5 height=5\n", "bad.fnt:3:"},
        {"unterminated quote", "info face=\"Open\n" + common, "bad.fnt:1:"},
        {"page out of range", common + "page id=3 file=\"p.png\"\n", "bad.fnt:2:"},
        {"page never given", common + glyph, "bad.fnt:1:"},
        {"glyph outside page",
         common + page +
             "char id=66 x=60 y=0 width=5 height=5 xoffset=0 yoffset=0 "
             "xadvance=6 page=0\n",
         "bad.fnt:3:"},
        {"glyph on missing page",
         common + page +
             "char id=66 x=0 y=0 width=5 height=5 xoffset=0 yoffset=0 "
             "xadvance=6 page=1\n",
         "bad.fnt:3:"},
        {"duplicate char", common + page + glyph + glyph, "bad.fnt:4:"},
        {"zero line height", "common lineHeight=0 base=8 scaleW=64 scaleH=64 pages=1\n",
         "bad.fnt:1:"},
        {"kerning without amount", common + page + "kerning first=65 second=66\n", "bad.fnt:3:"},
        {"stray token", common + "page id=0 file\n", "bad.fnt:2:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case ties the count of exactly one line to that case.
        LogCapture capture;
        EXPECT_EQ(BitmapFont::parse(c.text, "bad.fnt"), nullptr);
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_NE(capture.lines[0].find(c.where), std::string::npos) << capture.lines[0];
    }
    LogCapture capture;
    // An unknown tag is skipped silently, so the font still loads and nothing is logged.
    EXPECT_NE(BitmapFont::parse(common + page + glyph + "unknown tag=1\n", "ok.fnt"), nullptr);
    EXPECT_TRUE(capture.lines.empty());
}

TEST(TextLayout, WidthsAreExactAdvancesWithKerning) {
    const auto font = tinyFont();
    // The advances are A and V 6, a, b and é 5, space 3. So "AV" is 6 + 6 - 2 = 10 and "ab a" is 5
    // + 5 + 3 + 5 = 18. A character missing from the font and an invalid UTF-8 byte add no width.
    // A trailing newline opens another line of height 10, but empty text has no lines at all. The
    // split literals keep the letter b from being read as part of the hex escape.
    struct Case {
        const char* text;
        float width;
        float height;
        std::size_t lines;
    } cases[] = {
        {"AV", 10, 10, 1},
        {"VA", 12, 10, 1},
        {"ab a", 18, 10, 1},
        {"\xC3\xA9", 5, 10, 1},
        {"a\xE2\x98\x83"
         "b",
         10, 10, 1},
        {"a\xFF"
         "b",
         10, 10, 1},
        {"a\nbb", 10, 20, 2},
        {"a\n", 5, 20, 2},
        {"\n\n", 0, 30, 3},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextLayout layout = layoutText(*font, c.text);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(layout.lineWidths.size(), c.lines);
    }
}

TEST(TextLayout, WrapsAtSpacesAndBreaksLongWords) {
    // "ab" is 10 wide and a space 3, so two words need 23 and three need 36; both limits fit
    // exactly. A limit of 0 turns wrapping off. Five a's at 12 break after every second one, since
    // a third would reach 15. A glyph wider than the limit still gets placed, as "a" at 1 shows.
    struct Case {
        const char* text;
        float maxWidth;
        std::vector<std::string> lines;
    } cases[] = {
        {"ab ab ab", 0, {"ababab"}},
        {"ab ab ab", 12, {"ab", "ab", "ab"}},
        {"ab ab ab", 23, {"abab", "ab"}},
        {"ab ab ab", 36, {"ababab"}},
        {"aaaaa", 12, {"aa", "aa", "a"}},
        {"ab aaaaa", 12, {"ab", "aa", "aa", "a"}},
        {"ab   ab", 10, {"ab", "ab"}},
        {"ab\nab ab", 12, {"ab", "ab", "ab"}},
        {"a", 1, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.maxWidth));
        EXPECT_EQ(lineTexts(c.text, c.maxWidth), c.lines);
    }
    // Wrapped lines drop their trailing spaces from the measure.
    TextLayoutOptions options;
    // At 12 the first word fits with 10, but word and space would make 13; the expected 10 shows
    // the space left out.
    options.maxLineWidth = 12;
    const TextLayout layout = layoutText(*tinyFont(), "ab ab", options);
    EXPECT_EQ(layout.lineWidths, (std::vector<float>{10, 10}));
    EXPECT_EQ(layout.width, 10);
    EXPECT_EQ(layout.height, 20);
}

TEST(TextLayout, PlacesGlyphsByMetricsAlignmentAndOffset) {
    const auto font = tinyFont();
    TextLayoutOptions options;
    options.align = TextAlign::Center;
    // The second line sets the width: A 6, V 6 - 2, b 5, together 15. The two lines of 10 make the
    // block 20 high, with y growing upwards from its bottom.
    const TextLayout centred = layoutText(*font, "a\nAVb", options);
    ASSERT_EQ(centred.glyphs.size(), 4u);
    EXPECT_EQ(centred.width, 15);
    // "a" centred in 15: (15 - 5) / 2 + xoffset 1; top of line 0 is 20, yoffset 3, height 5.
    EXPECT_EQ(centred.glyphs[0].x, 6);
    EXPECT_EQ(centred.glyphs[0].y, 12);
    EXPECT_EQ(centred.glyphs[0].width, 4);
    EXPECT_EQ(centred.glyphs[0].height, 5);
    // Second line: A at 0, V kerned to 4, b at 10 + 1.
    EXPECT_EQ(centred.glyphs[1].x, 0);
    // The top of the second line is at 10; yoffset 1 and glyph height 7 leave the bottom edge at
    // 2.
    EXPECT_EQ(centred.glyphs[1].y, 2);
    EXPECT_EQ(centred.glyphs[2].x, 4);
    EXPECT_EQ(centred.glyphs[3].x, 11);
    EXPECT_EQ(centred.glyphs[3].source.x, 20);
    EXPECT_EQ(centred.glyphs[3].source.height, 7);

    options.align = TextAlign::Right;
    options.offsetX = 2;
    options.offsetY = -3;
    const TextLayout right = layoutText(*font, "a\nAVb", options);
    // Right alignment moves "a" by 15 - 5 = 10, then xoffset adds 1 and the caller's offset 2. The
    // offsets shift the glyphs but leave the measured width and height alone.
    EXPECT_EQ(right.glyphs[0].x, 10 + 1 + 2);
    EXPECT_EQ(right.glyphs[0].y, 12 - 3);
    EXPECT_EQ(right.width, 15);
    EXPECT_EQ(right.height, 20);
    // Spaces take room but make no quads.
    EXPECT_EQ(layoutText(*font, "a a").glyphs.size(), 2u);
}

TEST(FontCache, LoadsOncePerPathAndDoesNotCacheFailures) {
    FileUtils::getInstance()->addSearchPath(kFixtures);
    FontCache* cache = FontCache::getInstance();
    // The cache is shared by the whole process, so fonts loaded earlier must go before identity is
    // compared.
    cache->clear();
    const auto first = cache->get("tiny.fnt");
    ASSERT_TRUE(first);
    EXPECT_EQ(cache->get("tiny.fnt"), first);
    cache->remove("tiny.fnt");
    // After remove, the next get has to build a new font, which is why the pointer differs from
    // the one still held in first.
    EXPECT_NE(cache->get("tiny.fnt"), first);
    LogCapture capture;
    EXPECT_EQ(cache->get("missing.fnt"), nullptr);
    EXPECT_EQ(cache->get("missing.fnt"), nullptr);
    // One line per call shows that the second lookup tried the file again instead of remembering
    // the failure.
    EXPECT_EQ(capture.lines.size(), 2u);
    cache->clear();
}

} // namespace
