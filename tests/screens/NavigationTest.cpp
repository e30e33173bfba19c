/*
 * Drives the navigation calls against small probe screens and checks the scene stack, the running
 * screen, the band colour and which screens are still alive. The fixture gives four routes a
 * factory that builds a ProbeScreen, and each probe counts the events it hears and its own
 * destruction in the fixture's Record. Tests call frame() after a navigation call and only then
 * look at the running scene or the counts.
 */
#include "flow/Navigation.h"
#include "engine/2d/Layer.h"
#include "engine/base/Create.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "support/ScreenTest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using navigation::Route;

// What the probe screens saw, by screen name.
struct Record {
    // Reading a name with [] inserts a zero when it is absent, so a check for 0 needs no entry,
    // but the read itself adds a key to the map.
    std::map<std::string, int> heard;
    std::map<std::string, int> destroyed;
};

// A screen that listens to the challenge event with a fixed priority, as the real screens do,
// and removes its listener in its destructor.
class ProbeScreen : public engine::Layer {
public:
    static engine::Scene* createScene(Record& record, const std::string& name) {
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(engine::createInstance<ProbeScreen>(record, name));
        return scene;
    }
    using Layer::init;
    bool init(Record& record, const std::string& name) {
        _record = &record;
        setName(name);
        // The callback reads _record and the name when the event comes, so both are set before it
        // is registered. It captures this, so the listener must not outlive the probe.
        _listener = getEventDispatcher()->addCustomEventListener(
            "notif_got_gcm", [this](engine::EventCustom*) { ++_record->heard[getName()]; });
        return Layer::init();
    }
    // The Record must still exist when a probe dies, since the destructor writes to it. The name
    // is still readable here because the base class is destroyed after this body.
    ~ProbeScreen() override {
        getEventDispatcher()->removeEventListener(_listener);
        ++_record->destroyed[getName()];
    }

private:
    Record* _record = nullptr;
    engine::EventListenerCustom* _listener = nullptr;
};

class NavigationTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        for (auto [route, name] :
             {std::pair{Route::MainMenu, "menu"}, std::pair{Route::Options, "options"},
              std::pair{Route::Login, "login"}, std::pair{Route::Ranking, "ranking"}}) {
            // The factory holds its own copy of the name, but reaches the record through the
            // fixture, so it must not be called once the test object is gone.
            navigation::setRoute(route, [this, name = std::string(name)] {
                return ProbeScreen::createScene(record, name);
            });
        }
    }
    void challenge() { director->getEventDispatcher()->dispatchCustomEvent("notif_got_gcm"); }
    // Gives an empty string when no probe is found, so a comparison fails instead of reading
    // through null.
    std::string running() {
        auto* screen = support::findNode<ProbeScreen>();
        return screen ? screen->getName() : "";
    }

    Record record;
};

TEST_F(NavigationTest, ReplaceFromAPushedScreenLeavesOneScreenAlive) {
    ASSERT_TRUE(navigation::replace(Route::MainMenu));
    frame();
    ASSERT_TRUE(navigation::push(Route::Options));
    frame();
    ASSERT_EQ(director->getSceneStackSize(), 2u);

    // The menu under the options screen stays armed.
    challenge();
    EXPECT_EQ(record.heard["menu"], 1);
    EXPECT_EQ(record.heard["options"], 1);

    // Logout from the options screen.
    ASSERT_TRUE(navigation::replace(Route::Login));
    frame();
    EXPECT_EQ(director->getSceneStackSize(), 1u);
    EXPECT_EQ(running(), "login");
    // Both stacked probes must die, not just the one on top: the stack goes from two scenes to
    // one, and that one is the login.
    EXPECT_EQ(record.destroyed["menu"], 1);
    EXPECT_EQ(record.destroyed["options"], 1);

    // Without the old counts, comparing the whole map also catches a listener left behind by the
    // menu or the options, which would add a second key.
    record.heard.clear();
    challenge();
    EXPECT_EQ(record.heard, (std::map<std::string, int>{{"login", 1}}));
}

TEST_F(NavigationTest, PushAndPopKeepTheScreenBelow) {
    navigation::replace(Route::MainMenu);
    frame();
    navigation::push(Route::Ranking);
    frame();
    EXPECT_EQ(running(), "ranking");
    navigation::pop();
    frame();
    EXPECT_EQ(running(), "menu");
    EXPECT_EQ(record.destroyed["ranking"], 1);
    EXPECT_EQ(record.destroyed["menu"], 0);
    EXPECT_EQ(director->getSceneStackSize(), 1u);
}

TEST_F(NavigationTest, AnUnknownRouteChangesNothing) {
    navigation::replace(Route::MainMenu);
    frame();
    navigation::setRoute(Route::Result, nullptr);
    EXPECT_FALSE(navigation::replace(Route::Result));
    // The route first had no factory at all; now it has one that yields no scene. Both must be
    // refused with the menu left in place.
    navigation::setRoute(Route::Result, [] { return nullptr; });
    EXPECT_FALSE(navigation::push(Route::Result));
    frame();
    EXPECT_EQ(running(), "menu");
    EXPECT_EQ(director->getSceneStackSize(), 1u);
}

// Only the running scene counts, and only one that navigation made for the route.
TEST_F(NavigationTest, IsRunningTellsTheRouteOfTheRunningScene) {
    EXPECT_FALSE(navigation::isRunning(Route::MainMenu)) << "no scene yet";
    navigation::replace(Route::MainMenu);
    frame();
    EXPECT_TRUE(navigation::isRunning(Route::MainMenu));
    EXPECT_FALSE(navigation::isRunning(Route::Ranking));
    navigation::push(Route::Ranking);
    frame();
    EXPECT_TRUE(navigation::isRunning(Route::Ranking));
    EXPECT_FALSE(navigation::isRunning(Route::MainMenu)) << "the menu is below";
    // This probe has the same name and type as the ranking made by navigation, so only the way it
    // was created can tell them apart.
    director->pushScene(ProbeScreen::createScene(record, "ranking"));
    frame();
    EXPECT_FALSE(navigation::isRunning(Route::Ranking)) << "a scene made outside navigation";
}

} // namespace

namespace {

// The bands around the design area: a screen that names no colour gets the page colour, a
// pushed one (a popup over its backdrop) keeps the colour of the screen it covers.
TEST_F(NavigationTest, AScreenWithoutAColourOfItsOwnGetsTheBandsOfThePageOrOfTheOneBelow) {
    ASSERT_TRUE(navigation::replace(Route::MainMenu));
    frame();
    engine::Scene* menu = director->getRunningScene();
    EXPECT_EQ(menu->getBackgroundColor(), (engine::Color3B{236, 240, 245}));
    // A colour unlike the page colour shows that the pushed screen takes its bands from the menu
    // and not from the default.
    menu->setBackgroundColor({47, 128, 237});
    ASSERT_TRUE(navigation::push(Route::Options));
    frame();
    EXPECT_EQ(director->getRunningScene()->getBackgroundColor(), (engine::Color3B{47, 128, 237}));
}

} // namespace
