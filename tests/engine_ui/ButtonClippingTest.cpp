/*
 * Checks that a clipping button limits both the drawing and the touches of a child wider than
 * itself. The fixture places the button and child in the scene and gives the director a Cairo
 * renderer; drawing is judged by reading one pixel's alpha from an offscreen picture, touches by
 * the phases recorded for the child. A last test checks that layout files can switch clipping on.
 */
#include "UiTest.h"

#include "engine/2d/RenderTexture.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"

#include <memory>

using namespace engine;
using namespace engine::ui;

namespace {

// A 100 x 60 button at (50, 50) with a red child panel twice its width reaching out to the right,
// drawn into a 300 x 200 offscreen picture.
class ButtonClippingTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) + "/resources/");
        // The director is handed the address of a fixture member, so TearDown has to take it back
        // before the fixture is destroyed.
        director->setRenderer(&cairo);
        button = Button::create("img/cir_60.png");
        ASSERT_NE(button, nullptr);
        button->setScale9Enabled(true);
        button->setContentSize({100.0f, 60.0f});
        // With the anchor at the corner, the position is the box's lower left: the button covers x
        // 50 to 150 and y 50 to 110, and the child reaches x 250.
        button->setAnchorPoint({0.0f, 0.0f});
        button->setPosition(50.0f, 50.0f);
        wide = Layout::create();
        wide->setName("wide");
        wide->setContentSize({200.0f, 60.0f});
        wide->setBackGroundColorType(Layout::BackGroundColorType::Solid);
        wide->setBackGroundColor({255, 0, 0});
        wide->setTouchEnabled(true);
        record(wide);
        button->addChild(wide);
        scene->addChild(button);
    }
    void TearDown() override {
        director->setRenderer(nullptr);
        UiTest::TearDown();
    }

    // The alpha of the picture at design point (x, y).
    int alphaAt(int x, int y) {
        RenderTexture* target = RenderTexture::create(300, 200);
        EXPECT_NE(target, nullptr);
        if (!target) {
            // No pixel can have this alpha, so the caller's comparison fails as well.
            return -1;
        }
        target->begin();
        target->drawNode(button);
        target->end();
        const Image image = target->newImage();
        // Image rows count from the top while design y counts from the bottom, so y 80 is read
        // from row 119 of 200. Alpha is the lowest byte of the pixel value.
        return static_cast<int>(image.pixel(x, 199 - y) & 0xFFu);
    }

    CairoRenderer cairo{300, 200};
    Button* button = nullptr;
    Layout* wide = nullptr;
};

TEST_F(ButtonClippingTest, AClippingButtonDrawsItsChildrenOnlyInsideItsBox) {
    EXPECT_FALSE(button->isClippingEnabled());
    EXPECT_EQ(alphaAt(200, 80), 255) << "without clipping the child shows past the button";

    button->setClippingEnabled(true);
    EXPECT_EQ(alphaAt(100, 80), 255) << "inside the box";
    EXPECT_EQ(alphaAt(200, 80), 0) << "past the right edge";
    // The box ends at x 150, so this point catches a clip that is only slightly too wide.
    EXPECT_EQ(alphaAt(152, 80), 0) << "just past the right edge";
}

TEST_F(ButtonClippingTest, AClippingButtonKeepsTouchesOutsideItsBoxFromItsChildren) {
    // This point is outside the button but inside the child, which takes the tap as long as
    // clipping is off.
    tap({200.0f, 80.0f});
    EXPECT_EQ(phases, (std::vector<std::string>{"wide began", "wide ended"}));

    phases.clear();
    button->setClippingEnabled(true);
    tap({200.0f, 80.0f});
    EXPECT_TRUE(phases.empty());
    tap({100.0f, 80.0f});
    EXPECT_EQ(phases, (std::vector<std::string>{"wide began", "wide ended"}));
}

TEST_F(ButtonClippingTest, AHiddenClippingButtonDrawsNothing) {
    button->setClippingEnabled(true);
    button->setVisible(false);
    // The same point gives 255 when the button is visible, so 0 here comes from hiding it.
    EXPECT_EQ(alphaAt(100, 80), 0);
}

TEST_F(ButtonClippingTest, LayoutFilesTurnButtonClippingOn) {
    Widget* root = LayoutLoader::loadString(R"({"root": {"children": [
        {"type": "Button", "name": "clipped", "normal": "img/cir_60.png", "clipping": true},
        {"type": "Button", "name": "plain", "normal": "img/cir_60.png"}]}})",
                                            "buttons");
    ASSERT_NE(root, nullptr);
    // The children are taken by index, in the order the layout text lists them.
    auto* clipped = static_cast<Button*>(root->getChildren()[0]);
    auto* plain = static_cast<Button*>(root->getChildren()[1]);
    EXPECT_TRUE(clipped->isClippingEnabled());
    EXPECT_FALSE(plain->isClippingEnabled());
}

} // namespace
