/*
 * Checks how bitmap-font labels are measured, broken into lines and drawn. The measuring tests
 * need no frame: they read the size straight after a label is created or changed. The drawing
 * tests put a counting renderer around the real one, so that each frame gives both an image and
 * the number of quads and targets it took. Those counts depend on earlier frames, because a label
 * chooses between single glyphs and a stored picture by whether it changed or moved since it was
 * last drawn.
 */
#include "engine/2d/Label.h"
#include "NodeTestSupport.h"
#include "engine/2d/LayerColor.h"
#include "support/CountingRenderer.h"

#include <cstdlib>

namespace {

using namespace engine;
using nodetest::LogCapture;

// The tables below hold references to these strings, so they must outlive the cases.
const std::string kLight = "Brenvia_fin/centrale_light.fnt";
const std::string kBold = "Brenvia_fin/centrale_bold.fnt";

class LabelTest : public nodetest::NodeTest {};

// The largest difference of any channel of any pixel.
int largestDifference(const Image& a, const Image& b) {
    int largest = 0;
    // Compares byte by byte over the length of a; both images must have the same size.
    for (std::size_t i = 0; i < a.byteSize(); ++i) {
        largest = std::max(largest, std::abs(int{a.data()[i]} - int{b.data()[i]}));
    }
    return largest;
}

TEST_F(LabelTest, WidthsOfKnownStringsAreTheFontsAdvancesAndKerning) {
    struct Case {
        const std::string& font;
        const char* text;
        float width;
    } cases[] = {
        {kLight, "Skor", 79},    {kLight, "Tantang temanmu", 321},
        {kLight, "AV Wa", 124},  {kLight, "Siapa presiden pertama Indonesia?", 618},
        {kBold, "Skor", 84},     {kBold, "AV Wa", 126},
        {kBold, "Menang!", 164},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Label* label = Label::createWithBMFont(c.font, c.text);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getContentSize(), Size(c.width, 50));
        EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));
        // The same measure for every alignment.
        label->setAlignment(TextAlign::Right);
        EXPECT_EQ(label->getContentSize().width, c.width);
    }
}

TEST_F(LabelTest, LinesBreakAtNewlinesAndAtSpacesPastTheMaximumWidth) {
    struct Case {
        const char* text;
        float maxWidth;
        // The space at a break counts in neither line: 259 and 348 plus a space of 11 make the
        // unbroken 618. At 350 the last two words fit together (148 + 11 + 189 = 348); at 300 they
        // do not. A maximum of 0 means no limit, and an empty line has width 0 but still takes its
        // height.
        std::vector<float> lines;
    } cases[] = {
        {"Siapa presiden pertama Indonesia?", 300, {259, 148, 189}},
        {"Siapa presiden pertama Indonesia?", 350, {259, 348}},
        {"Siapa presiden pertama Indonesia?", 0, {618}},
        {"Skor\nSiapa", 0, {79, 94}},
        {"Skor\n\nSkor", 0, {79, 0, 79}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.maxWidth));
        Label* label = Label::createWithBMFont(kLight, c.text, TextAlign::Center, c.maxWidth);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getLayout().lineWidths, c.lines);
        EXPECT_EQ(label->getStringNumLines(), c.lines.size());
        // The box takes the widest line, not the maximum allowed: 348 for a limit of 350.
        EXPECT_EQ(label->getContentSize(),
                  Size(*std::max_element(c.lines.begin(), c.lines.end()), 50.0f * c.lines.size()));
    }
}

// Each setter is followed by a size check with no frame between, so measuring cannot wait for the
// next draw. The settings add up: the limit of 350 still holds when the bold font replaces the
// light one and makes three lines of the two.
TEST_F(LabelTest, ChangesRemeasure) {
    Label* label = Label::createWithBMFont(kLight, "Skor");
    ASSERT_NE(label, nullptr);
    label->setString("Siapa presiden pertama Indonesia?");
    EXPECT_EQ(label->getContentSize(), Size(618, 50));
    label->setMaxLineWidth(350);
    EXPECT_EQ(label->getContentSize(), Size(348, 100));
    ASSERT_TRUE(label->setBMFontFilePath(kBold));
    EXPECT_EQ(label->getContentSize(), Size(270, 150));
    EXPECT_EQ(label->getString(), "Siapa presiden pertama Indonesia?");
    label->setString("");
    // An empty string has no height either, unlike an empty line between two newlines.
    EXPECT_EQ(label->getContentSize(), Size(0, 0));

    label->setString("Skor");
    label->setDimensions(200, 120);
    EXPECT_EQ(label->getContentSize(), Size(200, 120));
    // Zero dimensions give the box back to the text: 84 is the width of the word in the bold font,
    // which is still set.
    label->setDimensions(0, 0);
    EXPECT_EQ(label->getContentSize(), Size(84, 50));

    LogCapture capture;
    EXPECT_FALSE(label->setBMFontFilePath("Brenvia_fin/none.fnt"));
    // A font that fails to load leaves the former one in place.
    EXPECT_EQ(label->getBMFontFilePath(), kBold);
    EXPECT_EQ(Label::createWithBMFont("Brenvia_fin/none.fnt", "x"), nullptr);
    EXPECT_EQ(capture.lines.size(), 2u);
}

TEST_F(LabelTest, GlyphsDrawInTheLabelsColourInsideItsBox) {
    Scene* scene = Scene::create();
    Label* label = Label::createWithBMFont(kBold, "HH");
    label->setAnchorPoint(Vec2());
    label->setPosition(5, 5);
    label->setColor(Color3B{255, 0, 0});
    scene->addChild(label);
    const Image image = frame(scene);
    const Size size = label->getContentSize();
    int red = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t p = at(image, x, y);
            const bool inside = x >= 5 && y >= 5 && x < 5 + size.width && y < 5 + size.height;
            if (p != 0x000000FFu) {
                EXPECT_TRUE(inside) << x << "," << y;
                // Red over black changes the red channel alone, even on the soft edges of a glyph.
                EXPECT_EQ(p & 0x00FFFF00u, 0u) << x << "," << y;
                red += (p >> 24) > 200;
            }
        }
    }
    // Without this the test would pass with nothing drawn, as the checks in the loop look at
    // coloured pixels only.
    EXPECT_GT(red, 100);
}

TEST_F(LabelTest, AnImageOffsetShiftsGlyphsButNotTheSize) {
    Label* plain = Label::createWithBMFont(kLight, "Skor");
    Label* shifted = Label::createWithBMFont(kLight, "Skor", TextAlign::Left, 0, Vec2(3, -2));
    ASSERT_NE(shifted, nullptr);
    EXPECT_EQ(shifted->getContentSize(), plain->getContentSize());
    ASSERT_EQ(shifted->getLayout().glyphs.size(), plain->getLayout().glyphs.size());
    // The offset goes straight into the glyph positions, while the measured box ignores it.
    EXPECT_EQ(shifted->getLayout().glyphs[0].x, plain->getLayout().glyphs[0].x + 3);
    EXPECT_EQ(shifted->getLayout().glyphs[0].y, plain->getLayout().glyphs[0].y - 2);
}

TEST_F(LabelTest, AStillLabelIsDrawnFromOnePictureThatLooksLikeItsGlyphs) {
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(245, 245, 250, 255)));
    Label* label = Label::createWithBMFont(kBold, "Skor 12");
    label->setScale(0.45f);
    label->setRotation(7);
    label->setPosition(40.3f, 50.6f);
    label->setColor(Color3B{30, 53, 76});
    label->setOpacity(200);
    scene->addChild(label);
    const std::size_t glyphs = label->getLayout().glyphs.size();
    CountingRenderer counting(*renderer);
    // Counters start from zero for each frame, so every check below speaks of the latest call of
    // drawn() alone.
    auto drawn = [&] {
        counting.quads = 0;
        counting.targets = 0;
        director->advance(Director::DEFAULT_ANIMATION_INTERVAL);
        return renderer->framebufferImage();
    };
    director->setRenderer(&counting);

    // The first draw sets glyphs one by one, the second makes the picture, later ones show it.
    const Image glyphwise = frame(scene);
    // The background layer is not counted as a quad, which leaves exactly one per glyph.
    EXPECT_EQ(counting.quads, glyphs);
    drawn();
    // The glyphs are set once more, into the target, and one further quad puts the finished
    // picture on the frame.
    EXPECT_EQ(counting.quads, glyphs + 1);
    EXPECT_EQ(counting.targets, 1u);
    // Drawing through a picture rounds colours once more, so a few steps out of 255 are allowed.
    // The two counts that follow belong to the frame drawn inside this line.
    EXPECT_LE(largestDifference(drawn(), glyphwise), 3);
    EXPECT_EQ(counting.quads, 1u);
    EXPECT_EQ(counting.targets, 0u);

    // After a whole-pixel move (one frame on whole pixels) the picture serves again; a new text
    // or colour makes a new one.
    label->setPosition(52.3f, 40.6f);
    drawn();
    drawn();
    EXPECT_EQ(counting.quads, 1u);
    label->setString("Menang!");
    label->setColor(Color3B{255, 120, 80});
    const Image changed = drawn();
    EXPECT_EQ(counting.quads, label->getLayout().glyphs.size());
    drawn();
    EXPECT_EQ(counting.targets, 1u);
    EXPECT_LE(largestDifference(drawn(), changed), 3);
    EXPECT_EQ(counting.quads, 1u);

    // While it turns, its glyphs are drawn; once it only slides, by parts of a pixel, one picture
    // on whole pixels serves.
    for (int i = 1; i <= 3; ++i) {
        label->setRotation(7.0f + static_cast<float>(i));
        drawn();
        // A picture made for one angle would be useless at the next, so none is made while the
        // label turns.
        EXPECT_EQ(counting.quads, label->getLayout().glyphs.size());
        EXPECT_EQ(counting.targets, 0u);
    }
    for (int i = 1; i <= 4; ++i) {
        label->setPosition(52.3f + 0.25f * static_cast<float>(i), 40.6f);
        drawn();
    }
    // Only the fourth sliding frame is checked; the ones before it may still be making the
    // picture.
    EXPECT_EQ(counting.quads, 1u);
    EXPECT_EQ(counting.targets, 0u);
    // The counting renderer is a local and dies before TearDown resets the director, so the real
    // one must be put back first.
    director->setRenderer(renderer.get());
}

// A label sliding by parts of a pixel starts on whole pixels, so one picture serves the whole
// move; standing still again it is drawn on its exact place.
TEST_F(LabelTest, ASlidingLabelIsDrawnOnWholePixelsFromOnePicture) {
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(245, 245, 250, 255)));
    Label* label = Label::createWithBMFont(kBold, "Skor 12");
    label->setScale(0.45f);
    label->setAnchorPoint(Vec2());
    label->setPosition(40.0f, 50.0f);
    scene->addChild(label);
    CountingRenderer counting(*renderer);
    director->setRenderer(&counting);
    auto drawnAt = [&](float x, float y) {
        label->setPosition(x, y);
        counting.quads = 0;
        counting.targets = 0;
        director->advance(Director::DEFAULT_ANIMATION_INTERVAL);
        return renderer->framebufferImage();
    };
    const Image whole = frame(scene);
    drawnAt(40.0f, 50.0f);
    // Third frame on the same spot: the first sets glyphs, the second makes the picture, and this
    // one merely shows it.
    const Image still = drawnAt(40.0f, 50.0f);
    EXPECT_EQ(counting.quads, 1u);
    // Two uncounted moves bring the label into its sliding state before the loop starts counting.
    drawnAt(40.3f, 50.2f);
    drawnAt(39.8f, 49.9f);
    for (const float dx : {0.1f, 0.25f, 0.4f, -0.3f}) {
        SCOPED_TRACE(dx);
        const Image moving = drawnAt(40.0f + dx, 50.0f - dx);
        EXPECT_EQ(counting.quads, 1u);
        EXPECT_EQ(counting.targets, 0u);
        // Each of these places rounds to (40, 50), for example (40.4, 49.6) and (39.7, 50.3), so
        // the frame must equal the still one to the last bit.
        EXPECT_EQ(largestDifference(moving, still), 0);
    }
    drawnAt(40.25f, 49.75f);
    EXPECT_EQ(counting.quads, 1u) << "the move's last frame";
    // The same place twice in a row means the move is over; the quarter-pixel offset becomes
    // visible, so the frame differs from the one drawn on whole pixels.
    const Image settled = drawnAt(40.25f, 49.75f);
    EXPECT_EQ(counting.quads, label->getLayout().glyphs.size()) << "exact glyphs again";
    EXPECT_GT(largestDifference(settled, whole), 0);
    director->setRenderer(renderer.get());
}

} // namespace
