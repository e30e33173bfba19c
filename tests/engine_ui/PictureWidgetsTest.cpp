/*
 * Checks the widgets that show pictures or bitmap fonts, created directly and through LayoutLoader
 * from JSON. The fixture points FileUtils at the project's resources and redirects the log into a
 * list. A test can so tell a good load, which logs nothing, from a failed one, which gives null
 * and one line with the place of the fault in the JSON.
 */
#include "UiTest.h"

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/WidgetLookup.h"

using namespace engine;
using namespace engine::ui;

namespace {

class PictureWidgetsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) + "/resources/");
        // The sink captures this fixture, so TearDown() has to put the former one back before the
        // fixture is destroyed.
        previousSink = setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        setLogSink(previousSink);
        UiTest::TearDown();
    }
    LogSink previousSink;
    std::vector<std::string> lines;
};

TEST_F(PictureWidgetsTest, ButtonShowsItsStatesAndGrowsWhilePressed) {
    Button* button = Button::create("img/cir_60.png", "img/face_60.png");
    ASSERT_NE(button, nullptr);
    // No size was set: 60 x 60 comes from the pictures.
    EXPECT_EQ(button->getContentSize(), Size(60, 60));
    EXPECT_TRUE(button->isTouchEnabled());
    button->setPressedScale(0.1f);
    button->setPosition(100, 100);
    int clicks = 0;
    button->addClickEventListener([&](Widget*) { ++clicks; });
    scene->addChild(button);
    Picture* normal = button->getShownPicture();
    press({100, 100});
    EXPECT_NE(button->getShownPicture(), normal);
    // The pressed scale is added to the normal one: 1 + 0.1 = 1.1.
    EXPECT_FLOAT_EQ(button->getShownPicture()->getScale(), 1.1f);
    release({100, 100});
    EXPECT_EQ(button->getShownPicture(), normal);
    EXPECT_FLOAT_EQ(normal->getScale(), 1.0f);
    EXPECT_EQ(clicks, 1);
    button->setEnabled(false);
    // No picture was given for the disabled state, so the normal one stays.
    EXPECT_EQ(button->getShownPicture(), normal);
    tap({100, 100});
    EXPECT_EQ(clicks, 1);
}

TEST_F(PictureWidgetsTest, LoaderBuildsPictureWidgetsFromFramesFilesAndFonts) {
    // The atlas is listed so that the frame names can be found. The root gives no type and comes
    // out as a Layout, which the static_cast below relies on. The button takes its size from the
    // JSON, the image view from its picture.
    Widget* root = LayoutLoader::loadString(R"({"atlases": ["ui/ui_atlas.json"], "root": {
        "background": {"image": {"frame": "list.png"}, "scale9": true},
        "children": [
        {"type": "Button", "name": "go", "size": [200, 80], "scale9": true,
         "normal": {"frame": "kotak.png"}, "title": {"text": "Mulai",
         "font": "Brenvia_fin/centrale_bold.fnt"}},
        {"type": "ImageView", "name": "circle", "image": "img/cir_60.png"},
        {"type": "TextBMFont", "name": "label", "text": "Halo",
         "font": "Brenvia_fin/centrale_light.fnt"}]}})",
                                            "pictures");
    // lines[0] is read only when the check fails, and the test for an empty list covers a failure
    // that logged nothing.
    ASSERT_NE(root, nullptr) << (lines.empty() ? "" : lines[0]);
    auto* button = dynamic_cast<Button*>(seekWidgetByName(root, "go"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getContentSize(), Size(200, 80));
    EXPECT_TRUE(button->isScale9Enabled());
    EXPECT_EQ(button->getTitleText(), "Mulai");
    ASSERT_NE(button->getTitleLabel(), nullptr);
    EXPECT_EQ(seekWidgetByName(root, "circle")->getContentSize(), Size(60, 60));
    auto* label = dynamic_cast<TextBMFont*>(seekWidgetByName(root, "label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "Halo");
    EXPECT_GT(label->getContentSize().width, 0.0f);
    EXPECT_TRUE(static_cast<Layout*>(root)->hasBackGroundImage());
    EXPECT_TRUE(lines.empty());
}

// A JSON text with one fault and the path of the value at fault, with array indexes as steps:
// /root/children/0/normal is the normal picture of the first child.
struct BadPicture {
    const char* what;
    const char* json;
    const char* path;
};

class BadPictureTest : public PictureWidgetsTest,
                       public ::testing::WithParamInterface<BadPicture> {};

TEST_P(BadPictureTest, GivesNullAndOneLine) {
    EXPECT_EQ(LayoutLoader::loadString(GetParam().json, "pictures.json"), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    // The colon ends the match, so a line that names /root/children/0/normal/frame does not pass
    // for /root/children/0/normal.
    EXPECT_NE(lines[0].find(std::string("at ") + GetParam().path + ":"), std::string::npos)
        << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BadPictureTest,
    ::testing::Values(
        BadPicture{"unknown frame",
                   R"({"root": {"children": [{"type": "Button", "normal": {"frame": "nope"}}]}})",
                   "/root/children/0/normal"},
        BadPicture{"missing file", R"({"root": {"type": "ImageView", "image": "img/none.png"}})",
                   "/root/image"},
        BadPicture{"missing font",
                   R"({"root": {"type": "TextBMFont", "text": "a", "font": "x.fnt"}})",
                   "/root/font"},
        BadPicture{"missing atlas", R"({"atlases": ["ui/none.json"], "root": {}})", "/atlases/0"}));

} // namespace
