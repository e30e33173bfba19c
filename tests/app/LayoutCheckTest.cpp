/*
 * Feeds small JSON layouts to app::checkLayout and examines the fault messages it returns. The
 * static helpers write the JSON of a text, a panel or a button; a test joins them with commas, and
 * faultsOf wraps them in a page, puts it in the scene, runs one frame and returns the faults. An
 * empty list means a tidy screen, so the tests of what must be ignored compare with an empty list,
 * while the others look for a phrase in the first message.
 */
#include "app/LayoutCheck.h"

#include "engine/ui/LayoutLoader.h"
#include "support/ScreenTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LayoutCheckTest : public ScreenTest {
protected:
    // The faults of a layout made of `children` on a 600 x 854 page.
    std::vector<std::string> faultsOf(const std::string& children,
                                      const engine::Rect& visible = {0, 0, 600, 854}) {
        // The root is called "page", which is where paths such as page/under in the messages come
        // from.
        engine::ui::Widget* root = engine::ui::LayoutLoader::loadString(
            R"({"atlases":["ui/ui_atlas.json"],"root":{"name":"page","size":[600,854],"children":[)" +
                children + "]}}",
            "test");
        EXPECT_NE(root, nullptr);
        if (!root) {
            // The expectation above does not end the function, so this return keeps the null root
            // from being used.
            return {"no layout"};
        }
        // Leaves just the new layout to be judged when a test calls this several times.
        scene->removeAllChildren();
        scene->addChild(root);
        frame();
        return app::checkLayout(scene, visible);
    }

    // The strings go into the JSON without escaping, so they must not hold quotes or backslashes.
    static std::string text(const std::string& name, float x, float y, const std::string& shown) {
        return R"({"type":"TextBMFont","name":")" + name + R"(","position":[)" + std::to_string(x) +
               "," + std::to_string(y) + R"(],"text":")" + shown +
               R"(","font":"Brenvia_fin/centrale_bold.fnt"})";
    }
    // The box is raw JSON with position and size. The white background makes the panel opaque, on
    // which the test of a covered text relies.
    static std::string panel(const std::string& name, const std::string& box,
                             const std::string& children) {
        return R"({"name":")" + name + R"(",)" + box +
               R"(,"background":{"color":[255,255,255]},"children":[)" + children + "]}";
    }
    // The size is fixed at 160 x 60, so a long title can outgrow it; an empty title leaves the
    // title member out.
    static std::string button(const std::string& name, float x, float y,
                              const std::string& title = "") {
        return R"({"type":"Button","name":")" + name + R"(","position":[)" + std::to_string(x) +
               "," + std::to_string(y) +
               R"(],"size":[160,60],"normal":{"frame":"kotak.png"},"scale9":true)" +
               (title.empty() ? ""
                              : R"(,"title":{"text":")" + title +
                                    R"(","font":"Brenvia_fin/centrale_bold.fnt"})") +
               "}";
    }
};

TEST_F(LayoutCheckTest, ATidyScreenHasNoFault) {
    EXPECT_EQ(faultsOf(panel("card", R"("position":[50,500],"size":[500,200])",
                             text("title", 250, 150, "Tata Surya") + "," +
                                 text("info", 250, 60, "Planet dan Bulan")) +
                       "," + button("mulai", 300, 200, "Mulai")),
              std::vector<std::string>{});
}

TEST_F(LayoutCheckTest, EachKindOfFaultIsNamed) {
    struct Case {
        const char* what;
        std::string children;
        engine::Rect visible;
        std::string fault;
    };
    // The numbers force each fault. A text at x = 180 in a panel 200 wide has 20 left on its
    // right; one at x = 40 lies left of a visible area that starts at 60; and of two buttons 160
    // wide and 20 apart, the later one covers 140 of the earlier.
    const std::vector<Case> cases = {
        {"a text past its panel",
         panel("card", R"("position":[50,500],"size":[200,100])",
               text("title", 180, 50, "Judul yang panjang sekali")),
         {0, 0, 600, 854},
         "runs"},
        {"a text past the visible area of a narrow frame",
         text("title", 40, 400, "Sains"),
         {60, 0, 480, 854},
         "outside the visible area"},
        {"two texts on each other",
         text("a", 300, 400, "Mulai") + "," + text("b", 310, 405, "Ranking"),
         {0, 0, 600, 854},
         "overlap"},
        {"a button under another one",
         button("under", 300, 300) + "," + button("over", 320, 300),
         {0, 0, 600, 854},
         "button page/under is covered by page/over"},
        {"a button title wider than its button",
         button("wide", 300, 300, "Tantang Lagi Sekarang"),
         {0, 0, 600, 854},
         "outside its panel page/wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> faults = faultsOf(c.children, c.visible);
        // Stops here on an empty list, where front() would be undefined.
        ASSERT_FALSE(faults.empty());
        EXPECT_NE(faults.front().find(c.fault), std::string::npos) << faults.front();
    }
}

TEST_F(LayoutCheckTest, ARowCutAtTheSideOfANarrowFrameIsNamedEvenInAList) {
    const std::vector<std::string> faults =
        faultsOf(R"({"type":"ScrollView","name":"list","size":[600,854],"children":[)" +
                     text("judul", 100, 800, "Topik Pilihan: Sains") + "]}",
                 {60, 0, 480, 854});
    // A list may cut its own rows, but here the cut comes from the visible area, which starts at x
    // = 60, so the fault still counts, and once.
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults.front().find("outside the visible area"), std::string::npos) << faults[0];
}

TEST_F(LayoutCheckTest, WhatIsScrolledAwayOrBehindAModalIsNotJudged) {
    // Rows of a list cut by its edge, and a screen under a popup's full-screen cover.
    EXPECT_EQ(faultsOf(R"({"type":"ScrollView","name":"list","position":[0,100],"size":[600,300],)"
                       R"("innerSize":[600,1000],"children":[)" +
                       text("row1", 300, 1000, "Baris atas") + "," +
                       text("row2", 300, 690, "Baris terpotong") + "]}," +
                       text("a", 300, 600, "Mulai") + "," + text("b", 310, 605, "Ranking") + "," +
                       R"({"name":"cover","size":[600,854],"touchEnabled":true})"),
              std::vector<std::string>{});
    // A text wholly under an opaque panel drawn after it is not seen.
    EXPECT_EQ(faultsOf(text("vs", 300, 400, "VS") + "," + text("c", 305, 402, "3") + "," +
                       panel("get_ready", R"("position":[200,300],"size":[200,200])", "")),
              std::vector<std::string>{});
}

} // namespace
