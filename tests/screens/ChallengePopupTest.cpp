/*
 * Feeds pushed challenge messages through the native callback into a small menu-type screen and
 * checks the popup that comes up, the request sent on refusal and the values handed to the match
 * set-up. A push fills fields of the shared GcmHelper, and the popup is looked for after the next
 * frame, so the tests run frame() between a push and its checks. The texts shown stay those of the
 * push that opened the popup, while accepting hands over the newest push. The fixture clears the
 * shared fields before each test and resets the director before it takes the fake client away.
 */
#include "screens/IChallengePopupHandler.h"

#include "engine/2d/Layer.h"
#include "engine/base/Create.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TextBMFont.h"
#include "platform/Services.h"
#include "services/GcmHelper.h"
#include "services/HttpHelper.h"
#include "support/FakeHttpClient.h"
#include "support/RouteProbe.h"
#include "support/ScreenTest.h"

#include <gtest/gtest.h>

namespace {

using navigation::Route;

const char* kChallenge = R"({"action":"challenge","game_id":"g-9","user_name":"Siti N.",
    "userIdLawan":"1002","topicName":"Sejarah","pangkatLawan":"Pakar"})";
// Carries no pangkatLawan, unlike the first message, which lets the accept test check what happens
// to the title when a challenge comes without one.
const char* kSecondChallenge = R"({"action":"challenge","game_id":"g-10","user_name":"Budi S.",
    "userIdLawan":"1003","topicName":"Sains"})";
// The one message here with a purely numeric game id, so declining it produces a request; "g-9"
// and "g-10" do not.
const char* kLiveChallenge = R"({"action":"challenge","game_id":"1207","user_name":"Rina W.",
    "userIdLawan":"1004","topicName":"Geometri"})";

// A menu-type screen with the popup: armed in init, one button of its own.
class PopupScreen : public engine::Layer, public IChallengePopupHandler {
public:
    bool init() override {
        if (!Layer::init()) {
            return false;
        }
        auto* button = engine::ui::Layout::create();
        button->setName("own_button");
        button->setContentSize({200, 100});
        button->setPosition(200, 377);
        button->setTouchEnabled(true);
        // The comparison adds 1 for an Ended event and 0 for others, so one full tap counts once
        // although it also raises a begin event.
        button->addTouchEventListener([this](engine::ui::Widget*, TouchEventType type) {
            taps += type == TouchEventType::Ended;
        });
        addChild(button);
        initChallengeScreenParent();
        return true;
    }
    // Has to run again after destroyChallengeScreen(), because a screen without a parent gets no
    // popup.
    void initChallengeScreenParent() override { _challengeParent = this; }
    using TouchEventType = engine::ui::Widget::TouchEventType;
    int taps = 0;
};

class ChallengePopupTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        GcmHelper* gcm = GcmHelper::getInstance();
        // The helper is a singleton, so a title or id from an earlier test could otherwise be
        // taken for part of the next challenge.
        gcm->_pushGameId = gcm->_pushUserName = gcm->_pushOpponentId = gcm->_pushTopicName =
            gcm->_pushOpponentPangkat = "";
        gcm->_pushGameMode = 0;
        support::probeRoute(Route::Matchup);
        platform::services().http = &http;
        World::getInstance()->_userId = "1001";
        screen = engine::createInstance<PopupScreen>();
        scene->addChild(screen);
        frame();
    }
    void TearDown() override {
        director->reset();
        HttpHelper::getInstance()->destroy();
        // The client is a member of the fixture and dies with it, so the global pointer must not
        // outlive the test.
        platform::services().http = nullptr;
        ScreenTest::TearDown();
    }
    static void push(const char* message) { nativeGcmCallback(message); }
    // Gives null both when the path leads nowhere and when the widget is of another type, so a
    // test asserts on the result before it reads the string.
    static engine::ui::TextBMFont* text(const std::string& path) {
        return dynamic_cast<engine::ui::TextBMFont*>(support::findWidget(path));
    }

    PopupScreen* screen = nullptr;
    FakeHttpClient http;
};

TEST_F(ChallengePopupTest, AChallengeDimsTheScreenAndNamesChallengerAndTopic) {
    push(kChallenge);
    frame();
    engine::ui::Layout* popup = screen->getChallengePopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getParent(), screen);
    EXPECT_EQ(popup->getContentSize().width, 600.0f);
    EXPECT_EQ(popup->getBackGroundColorOpacity(), 128);
    EXPECT_EQ(popup->getBackGroundColor(), (engine::Color3B{0, 0, 0}));
    ASSERT_NE(text("panel_awal/nama"), nullptr);
    EXPECT_EQ(text("panel_awal/nama")->getString(), "Siti N.");
    EXPECT_EQ(text("bg_subtopik/subtopik")->getString(), "#Sejarah");

    // First a point at (300, 227), then the centre of the screen's own button; neither tap may
    // reach the button's listener.
    support::tapAt({300, 427 - 200});
    support::tapAt(support::centreOf(support::findWidget("own_button")));
    EXPECT_EQ(screen->taps, 0) << "the popup takes every touch";
}

TEST_F(ChallengePopupTest, LaterTellsTheServerClosesThePopupAndTheNextChallengePopsUp) {
    push(kLiveChallenge);
    frame();
    ASSERT_TRUE(support::tap("panel_awal/nanti_button"));
    frame();
    EXPECT_EQ(screen->getChallengePopup(), nullptr);
    EXPECT_EQ(support::findWidget("panel_awal"), nullptr);
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(http.sent[0]->url,
              World::getInstance()->getServerAddress("/api/game/decline/1207/player/1001"));
    EXPECT_TRUE(support::tap("own_button"));
    EXPECT_EQ(screen->taps, 1) << "the screen works as before";
    // Mode 2 is what accepting sets, so 0 shows that declining prepared no match.
    EXPECT_EQ(World::getInstance()->_gameMode, 0);

    // Armed again: the next challenge pops up, one popup at a time.
    push(kSecondChallenge);
    frame();
    engine::ui::Layout* second = screen->getChallengePopup();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(text("panel_awal/nama")->getString(), "Budi S.");
    // A push while the popup is open must neither replace the layout nor change its texts, hence
    // the same pointer and the same name below.
    push(kChallenge);
    frame();
    EXPECT_EQ(screen->getChallengePopup(), second);
    EXPECT_EQ(text("panel_awal/nama")->getString(), "Budi S.");
    // A challenge whose id is not a game id is not sent anywhere.
    ASSERT_TRUE(support::tap("panel_awal/nanti_button"));
    // The count is still the 1 from the earlier decline: whichever push is declined here, its id,
    // g-10 or g-9, is not numeric.
    EXPECT_EQ(http.sent.size(), 1u);
}

TEST_F(ChallengePopupTest, AcceptOpensTheMatchSetUpInModeTwoWithTheNewestChallenge) {
    World* world = World::getInstance();
    // Set before the pushes to tell three outcomes apart: "Pakar" would mean the first push's
    // title lingered, an empty text that the missing title was copied over, and "Pemula" that the
    // held one was left alone.
    world->_opponentPangkat = "Pemula";
    push(kChallenge);
    frame();
    engine::ui::Layout* first = screen->getChallengePopup();
    push(kSecondChallenge);
    frame();
    EXPECT_EQ(screen->getChallengePopup(), first) << "one popup; the texts stay";
    EXPECT_EQ(text("panel_awal/nama")->getString(), "Siti N.");

    ASSERT_TRUE(support::tap("panel_awal/oke_button"));
    frame();
    EXPECT_EQ(support::runningProbe(), "Matchup");
    EXPECT_EQ(world->_gameMode, 2);
    EXPECT_EQ(world->_gameId, "g-10");
    EXPECT_EQ(world->_opponentId, "1003");
    EXPECT_EQ(world->_opponentNameShort, "Budi S.");
    EXPECT_EQ(world->_topicName, "Sains");
    EXPECT_EQ(world->_opponentPangkat, "Pemula")
        << "a challenge without a title keeps the one held";
}

TEST_F(ChallengePopupTest, TheTopicBackgroundFollowsTheTopicText) {
    struct Case {
        const char* topic;
        bool capped;
    };
    // The background is the drawn text plus 15 points and stops at 440, which leaves the text at
    // most 425. Just the longest topic is expected to reach that limit.
    for (const Case& c :
         {Case{"IPA", false}, Case{"Sejarah Kemerdekaan Indonesia", false},
          Case{"Sejarah Kerajaan Nusantara dan Masa Kemerdekaan Indonesia", true}}) {
        GcmHelper::getInstance()->onNotificationReceived(
            std::string(R"({"action":"challenge","topicName":")") + c.topic + "\"}");
        frame();
        engine::ui::Widget* background = support::findWidget("bg_subtopik");
        engine::ui::TextBMFont* label = text("bg_subtopik/subtopik");
        ASSERT_NE(label, nullptr);
        // The content size does not include the label's scale, so a label shrunk to fit has to be
        // multiplied by it to get the drawn width.
        const float textWidth = label->getContentSize().width * label->getScaleX();
        EXPECT_FLOAT_EQ(background->getContentSize().width, textWidth + 15) << c.topic;
        EXPECT_EQ(background->getContentSize().width == 440.0f, c.capped) << c.topic;
        EXPECT_FLOAT_EQ(background->getContentSize().height, 56) << c.topic;
        EXPECT_FLOAT_EQ(label->getPosition().x, background->getContentSize().width / 2);
        EXPECT_FLOAT_EQ(label->getPosition().y, 28);
        // The popup must be closed and the screen armed again before the next case, since an open
        // popup would keep the old topic.
        screen->destroyChallengeScreen();
        screen->initChallengeScreenParent();
        frame();
    }
}

TEST_F(ChallengePopupTest, NoParentNoPopupAndAGoneScreenHearsNothing) {
    screen->destroyChallengeScreen();
    push(kChallenge);
    frame();
    EXPECT_EQ(screen->getChallengePopup(), nullptr);

    // From here the popup is looked up by widget name, not through the screen, because leaving the
    // parent may release the screen.
    screen->removeFromParent();
    frame();
    push(kChallenge);
    frame();
    EXPECT_EQ(support::findWidget("panel_awal"), nullptr);
}

} // namespace
