/*
 * Checks the shared screen base with a tiny screen and a fake HTTP client: building a scene, tying
 * a request to the screen that sent it, and adding a layout. The fixture plugs its client into the
 * global services, so a request posted through the kit lands in `http.sent` and the test decides
 * when it is answered. A frame is run after a removal or an answer, before the test looks at what
 * was read.
 */
#include "screens/ScreenKit.h"

#include "engine/ui/Widget.h"
#include "platform/Services.h"
#include "support/FakeHttpClient.h"
#include "support/ScreenTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The smallest screen on the shared base; `starts` chooses what its init answers.
class ProbeScreen : public screen_kit::Screen<ProbeScreen> {
public:
    // Static because createScene() makes the instance itself, which leaves a test no object to set
    // before init() runs. The value outlasts a test, so SetUp() puts it back to true.
    static inline bool starts = true;
    bool init() override { return Layer::init() && starts; }
};

class ScreenKitTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        platform::services().http = &http;
        ProbeScreen::starts = true;
    }
    // The base goes first, while the service pointer still leads to a live client. The pointer is
    // then cleared because `http` dies with the fixture.
    void TearDown() override {
        ScreenTest::TearDown();
        platform::services().http = nullptr;
    }

    FakeHttpClient http;
};

TEST_F(ScreenKitTest, TheSceneHoldsTheScreenOrNothingWhenItDoesNotStart) {
    for (bool starts : {true, false}) {
        SCOPED_TRACE(starts ? "starts" : "does not start");
        ProbeScreen::starts = starts;
        engine::Scene* made = ProbeScreen::createScene();
        ASSERT_NE(made, nullptr) << "an empty scene, never none";
        EXPECT_EQ(support::findNode<ProbeScreen>(made) != nullptr, starts);
    }
}

// A reply is read while its owner lives; a screen's own requests go with it, a request of
// nobody's outlives the screen that sent it.
TEST_F(ScreenKitTest, AScreensRequestsGoWithItAndNobodysStay) {
    struct Case {
        const char* name;
        bool ownedByScreen;
        bool screenGone;
        bool replyRead;
    };
    const Case cases[] = {
        {"the screen's, answered while it runs", true, false, true},
        {"the screen's, answered after it went", true, true, false},
        {"nobody's, answered after the screen went", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeScreen* screen = ProbeScreen::create();
        ASSERT_NE(screen, nullptr);
        scene->addChild(screen);
        std::string read;
        screen_kit::post(c.ownedByScreen ? screen : nullptr, "/api/probe/1001",
                         [&read](const std::string& body) { read = body; });
        ASSERT_FALSE(http.sent.empty());
        // Kept in a local so the same request can be answered after its screen has gone.
        const auto request = http.sent.back();
        EXPECT_NE(request->url.find("/api/probe/1001"), std::string::npos) << request->url;
        if (c.screenGone) {
            screen->removeFromParent();
            frame();
        }
        http.answer(request, 200, R"({"isSuccess":true})");
        frame();
        EXPECT_EQ(!read.empty(), c.replyRead) << read;
        // The other cases have already removed their screen; this one has to leave before the next
        // pass adds its own.
        if (!c.screenGone) {
            screen->removeFromParent();
            frame();
        }
    }
}

TEST_F(ScreenKitTest, ALayoutIsAddedToTheScreenOrNothingIs) {
    struct Case {
        const char* layout;
        bool loads;
    };
    for (const Case& c :
         {Case{"Brenvia_fin/teman_keluar.json", true}, Case{"Brenvia_fin/no_such.json", false}}) {
        SCOPED_TRACE(c.layout);
        ProbeScreen* screen = ProbeScreen::create();
        ASSERT_NE(screen, nullptr);
        scene->addChild(screen);
        engine::ui::Widget* root = screen_kit::addLayout(*screen, c.layout);
        EXPECT_EQ(root != nullptr, c.loads);
        // A failed load must leave no child behind either, so the count is checked beside the
        // returned pointer.
        EXPECT_EQ(screen->getChildrenCount(), c.loads ? 1u : 0u);
        if (root) {
            EXPECT_EQ(root->getParent(), screen);
        }
        screen->removeFromParent();
    }
}

} // namespace
