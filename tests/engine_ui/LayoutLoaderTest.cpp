/*
 * Feeds layout JSON to the loader and checks the widget tree that comes back, or the null and the
 * single log line when the input is bad. The fixture swaps the log sink for one that collects
 * lines, so tests can also show that a good layout logs nothing. Valid layouts cover defaults, the
 * common properties, container widgets and lookups by name and tag. Bad ones run through one
 * parameterised test that checks the reported file name and JSON path.
 */
#include "UiTest.h"

#include "engine/base/Log.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/WidgetLookup.h"

#include <filesystem>
#include <fstream>

using namespace engine;
using namespace engine::ui;

namespace {

class LayoutLoaderTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The new sink captures this and writes to lines, so the old one is kept and must be put
        // back in TearDown, before lines is destroyed.
        previousSink = setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        setLogSink(previousSink);
        UiTest::TearDown();
    }

    LogSink previousSink;
    std::vector<std::string> lines;
};

// The root names no type and still comes out as a Layout, as the cast below requires.
TEST_F(LayoutLoaderTest, EmptyWidgetObjectsTakeTheDocumentedDefaults) {
    Widget* root = LayoutLoader::loadString(
        R"({"root": {"children": [{"type": "Widget"}, {"type": "ScrollView"}]}})", "defaults");
    ASSERT_NE(root, nullptr);
    auto* layout = dynamic_cast<Layout*>(root);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->getName(), "");
    EXPECT_EQ(layout->getTag(), Node::INVALID_TAG);
    EXPECT_EQ(layout->getPosition(), Vec2(0, 0));
    EXPECT_EQ(layout->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(layout->getContentSize(), Size(0, 0));
    EXPECT_FLOAT_EQ(layout->getScaleX(), 1.0f);
    EXPECT_TRUE(layout->isVisible());
    EXPECT_EQ(layout->getOpacity(), 255);
    EXPECT_EQ(layout->getColor(), (Color3B{255, 255, 255}));
    EXPECT_FALSE(layout->isTouchEnabled());
    EXPECT_TRUE(layout->isSwallowTouches());
    EXPECT_TRUE(layout->isEnabled());
    EXPECT_EQ(layout->getLayoutType(), Layout::Type::Absolute);
    EXPECT_FALSE(layout->isClippingEnabled());
    EXPECT_EQ(layout->getBackGroundColorType(), Layout::BackGroundColorType::None);
    EXPECT_EQ(layout->getLayoutParameter(), nullptr);

    auto* widget = root->getChildren()[0];
    // A plain Widget is anchored at its centre, unlike the root Layout, whose anchor is its
    // corner.
    EXPECT_EQ(widget->getAnchorPoint(), Vec2(0.5f, 0.5f));
    auto* scroll = dynamic_cast<ScrollView*>(root->getChildren()[1]);
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->isTouchEnabled());
    EXPECT_TRUE(scroll->isClippingEnabled());
    EXPECT_FALSE(scroll->isBounceEnabled());
    EXPECT_TRUE(scroll->isInertiaScrollEnabled());
    EXPECT_FALSE(scroll->isScrollBarEnabled());
    // Leaving members out isn't an error, so nothing may be logged.
    EXPECT_TRUE(lines.empty());
}

// Where the defaults test checks a property, the value given here differs from its default, so a
// member that the loader skipped would show up. Lists use unequal numbers, such as the margin 1,
// 10, 3, 4, so swapped entries would show too.
TEST_F(LayoutLoaderTest, EveryCommonPropertyIsRead) {
    Widget* root = LayoutLoader::loadString(R"({"version": 1, "root": {
        "type": "Layout", "name": "panel", "tag": 927, "position": [10, 20],
        "anchor": [0.5, 1], "size": [300, 200], "scale": [2, 3], "rotation": 45,
        "visible": false, "color": [1, 2, 3], "opacity": 128, "zOrder": 4,
        "touchEnabled": true, "swallowTouches": false, "enabled": false,
        "layoutType": "vertical", "clipping": true,
        "background": {"color": [10, 20, 30], "opacity": 40},
        "layoutParameter": {"gravity": "centerHorizontal", "margin": [1, 10, 3, 4]}}})",
                                            "full");
    auto* layout = dynamic_cast<Layout*>(root);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->getName(), "panel");
    EXPECT_EQ(layout->getTag(), 927);
    EXPECT_EQ(layout->getPosition(), Vec2(10, 20));
    EXPECT_EQ(layout->getAnchorPoint(), Vec2(0.5f, 1));
    EXPECT_EQ(layout->getContentSize(), Size(300, 200));
    EXPECT_FLOAT_EQ(layout->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(layout->getScaleY(), 3.0f);
    EXPECT_FLOAT_EQ(layout->getRotation(), 45.0f);
    EXPECT_FALSE(layout->isVisible());
    EXPECT_EQ(layout->getColor(), (Color3B{1, 2, 3}));
    EXPECT_EQ(layout->getOpacity(), 128);
    EXPECT_EQ(layout->getLocalZOrder(), 4);
    EXPECT_TRUE(layout->isTouchEnabled());
    EXPECT_FALSE(layout->isSwallowTouches());
    EXPECT_FALSE(layout->isEnabled());
    EXPECT_EQ(layout->getLayoutType(), Layout::Type::Vertical);
    EXPECT_TRUE(layout->isClippingEnabled());
    // The JSON gives the background only a colour and an opacity; the colour is enough to make the
    // type Solid instead of None.
    EXPECT_EQ(layout->getBackGroundColorType(), Layout::BackGroundColorType::Solid);
    EXPECT_EQ(layout->getBackGroundColor(), (Color3B{10, 20, 30}));
    EXPECT_EQ(layout->getBackGroundColorOpacity(), 40);
    ASSERT_NE(layout->getLayoutParameter(), nullptr);
    EXPECT_EQ(layout->getLayoutParameter()->getGravity(),
              LinearLayoutParameter::Gravity::CenterHorizontal);
    EXPECT_EQ(layout->getLayoutParameter()->getMargin(), (Margin{1, 10, 3, 4}));
}

TEST_F(LayoutLoaderTest, ScrollAndPageViewsTakeTheirChildren) {
    Widget* root = LayoutLoader::loadString(R"({"root": {"children": [
        {"type": "ScrollView", "name": "scroll_view", "size": [100, 100],
         "innerSize": [100, 300], "bounce": true, "inertia": false, "scrollBar": true,
         "layoutType": "vertical",
         "children": [{"name": "isi_scrollview", "size": [100, 300]}]},
        {"type": "PageView", "name": "iklan", "size": [50, 50],
         "children": [{"name": "p0"}, {"name": "p1"}]}]}})",
                                            "views");
    ASSERT_NE(root, nullptr);
    auto* scroll = dynamic_cast<ScrollView*>(getChildWidgetByName(root, "scroll_view"));
    ASSERT_NE(scroll, nullptr);
    // The inner area, 300 high, is larger than the view of 100, and is read from innerSize rather
    // than size.
    EXPECT_EQ(scroll->getInnerContainerSize(), Size(100, 300));
    EXPECT_TRUE(scroll->isBounceEnabled());
    EXPECT_FALSE(scroll->isInertiaScrollEnabled());
    EXPECT_TRUE(scroll->isScrollBarEnabled());
    EXPECT_EQ(scroll->getLayoutType(), Layout::Type::Vertical);
    // The child must be found directly on the scroll view by both lookups, so callers needn't go
    // through the inner container.
    EXPECT_NE(getChildWidgetByName(scroll, "isi_scrollview"), nullptr);
    EXPECT_NE(scroll->getChildByName("isi_scrollview"), nullptr);
    auto* pages = dynamic_cast<PageView*>(getChildWidgetByName(root, "iklan"));
    ASSERT_NE(pages, nullptr);
    // Children listed under a PageView become its pages.
    EXPECT_EQ(pages->getPageCount(), 2u);
}

// Two widgets share the name "target" to tell the lookups apart. The seek functions start with the
// given widget and go down depth first, so they meet the nested one with tag 1 before the direct
// child with tag 2. The getChild function looks at direct children only, so it returns tag 2 and
// doesn't find "deep", which sits inside the scroll view.
TEST_F(LayoutLoaderTest, LookUpsByNameAndTag) {
    Widget* root = LayoutLoader::loadString(R"({"root": {"name": "root", "children": [
        {"name": "a", "children": [{"name": "target", "tag": 1}]},
        {"name": "target", "tag": 2},
        {"type": "ScrollView", "children": [{"name": "deep", "tag": 3}]}]}})",
                                            "lookups");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(seekWidgetByName(root, "root"), root);
    ASSERT_NE(seekWidgetByName(root, "target"), nullptr);
    EXPECT_EQ(seekWidgetByName(root, "target")->getTag(), 1);
    EXPECT_EQ(getChildWidgetByName(root, "target")->getTag(), 2);
    EXPECT_EQ(seekWidgetByName(root, "deep")->getTag(), 3);
    EXPECT_EQ(seekWidgetByTag(root, 3)->getName(), "deep");
    EXPECT_EQ(getChildWidgetByName(root, "deep"), nullptr);
    EXPECT_EQ(seekWidgetByName(root, "nothing"), nullptr);
    // A null start is allowed and gives null, so the result of a failed load can be passed on.
    EXPECT_EQ(seekWidgetByName(nullptr, "root"), nullptr);
}

struct BadLayout {
    // Also turned into the test's name, so it has to be unique among the cases.
    const char* what;
    const char* json;
    // Where the loader must report the problem, written as a JSON pointer: array elements appear
    // as indexes counted from 0.
    const char* path;
};

// Inherits the fixture as well as the parameter, so the log lines of each case are captured.
class BadLayoutTest : public LayoutLoaderTest, public ::testing::WithParamInterface<BadLayout> {};

TEST_P(BadLayoutTest, GivesNullAndOneLineNamingTheFileAndPath) {
    EXPECT_EQ(LayoutLoader::loadString(GetParam().json, "Brenvia_fin/bad.json"), nullptr);
    // Exactly one line is allowed, and the check stops the test because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Brenvia_fin/bad.json"), std::string::npos) << lines[0];
    // The "at " before and the colon after pin the whole path: a report at "/root" doesn't pass
    // for "/root/color/1".
    EXPECT_NE(lines[0].find(std::string("at ") + GetParam().path + ":"), std::string::npos)
        << lines[0];
}

// The path points at the exact culprit: in the colour case, index 1 is the 300, above the limit of
// 255. Text that can't be parsed, or whose top level isn't an object, is reported at "/", while a
// missing root is reported at the place where it was expected, "/root".
INSTANTIATE_TEST_SUITE_P(
    Files, BadLayoutTest,
    ::testing::Values(
        BadLayout{"invalid JSON", R"({"root": {"name": "x",})", "/"},
        BadLayout{"unknown widget type", R"({"root": {"children": [{}, {"type": "Slider"}]}})",
                  "/root/children/1/type"},
        BadLayout{"wrong member type", R"({"root": {"children": [{"size": "big"}]}})",
                  "/root/children/0/size"},
        BadLayout{"colour out of range", R"({"root": {"color": [0, 300, 0]}})", "/root/color/1"},
        BadLayout{"unknown member", R"({"root": {"sise": [1, 2]}})", "/root/sise"},
        BadLayout{"bad gravity", R"({"root": {"layoutParameter": {"gravity": "middle"}}})",
                  "/root/layoutParameter/gravity"},
        BadLayout{"no root", R"({"version": 1})", "/root"},
        BadLayout{"not an object", R"([1, 2])", "/"},
        BadLayout{"children not an array", R"({"root": {"children": {}}})", "/root/children"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "no root"
        // becomes "no_root".
        std::string name = info.param.what;
        for (char& c : name) {
            // The cast is needed because std::isalnum is undefined for negative values, which a
            // plain char may hold.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_F(LayoutLoaderTest, FilesAreReadThroughFileUtilsAndMissingOnesReported) {
    const auto dir = std::filesystem::temp_directory_path() / "layout_loader_test";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "ok.json").string();
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before the loader opens it.
    std::ofstream(file) << R"({"root": {"name": "from_file"}})";
    Widget* root = LayoutLoader::loadFile(file);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "from_file");

    EXPECT_EQ(LayoutLoader::loadFile("Brenvia_fin/no_such_layout.json"), nullptr);
    // One line in total also shows that the successful load before it logged nothing.
    ASSERT_EQ(lines.size(), 1u);
    // A file that can't be read has no position inside it, so the path reported is the top, "/".
    EXPECT_NE(lines[0].find("Brenvia_fin/no_such_layout.json at /:"), std::string::npos)
        << lines[0];
    std::filesystem::remove_all(dir);
}

} // namespace
