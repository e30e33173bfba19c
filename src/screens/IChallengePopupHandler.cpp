/*
 * Turns a pushed challenge into a modal popup and carries out the player's answer. The push
 * listener calls showChallengeScreen, which loads the dialog, has fillDialog write the texts and
 * connect the buttons, and only then attaches the popup. The data shown and sent comes from
 * GcmHelper, not from this object. Two members hold the state: _challengeParent says whether a
 * push may open a popup, and _challengePopup whether one is open. Accepting clears both once the
 * next screen is on its way; declining clears only the popup.
 */
#include "screens/IChallengePopupHandler.h"

#include "core/SafeName.h"
#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "screens/ScreenKit.h"
#include "services/GcmHelper.h"
#include "services/HttpHelper.h"

#include <algorithm>
#include <string>

using engine::ui::Widget;

namespace {

// A null parent counts as a missing widget, so fillDialog can chain its lookups and test the
// results once at the end. If "panel_awal" is missing, for example, four lines are logged: one for
// the panel and one for each of the three widgets in it.
Widget* findIn(Widget* parent, const char* parentName, const char* name) {
    Widget* found = parent ? engine::ui::seekWidgetByName(parent, name) : nullptr;
    if (!found) {
        engine::log(std::string("challenge popup: ") + IChallengePopupHandler::LAYOUT +
                    " has no \"" + parentName + "/" + name + "\"");
    }
    return found;
}

} // namespace

IChallengePopupHandler::IChallengePopupHandler() {
    // The callback captures this, so the destructor has to remove the listener. It reads
    // _challengeParent when the push arrives, so registering before the screen is built shows
    // nothing too early.
    _pushListener = GcmHelper::getInstance()->addGcmListener([this](engine::EventCustom*) {
        if (_challengeParent) {
            showChallengeScreen(_challengeParent);
        }
    });
}

IChallengePopupHandler::~IChallengePopupHandler() {
    GcmHelper::getInstance()->deleteListener(_pushListener);
    // The derived part of the screen is already gone here, so this runs this class's own version
    // even if a screen overrides it.
    destroyChallengeScreen();
}

void IChallengePopupHandler::showChallengeScreen(engine::Node* parent) {
    if (_challengePopup || !parent) {
        return;
    }
    Widget* dialog = engine::ui::LayoutLoader::loadFile(LAYOUT);
    if (!dialog) {
        return;
    }
    auto* popup = engine::ui::Layout::create();
    popup->setContentSize(engine::Director::getInstance()->getWinSize());
    popup->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::Solid);
    popup->setBackGroundColor({0, 0, 0});
    popup->setBackGroundColorOpacity(DIM_OPACITY);
    // Stops touches beside the buttons from reaching the screen under the popup.
    popup->setTouchEnabled(true);
    popup->setSwallowTouches(true);
    popup->addChild(dialog);
    // The popup is stored and attached only when the dialog is complete. A layout that lacks a
    // widget therefore shows nothing and does not block the next push.
    if (!fillDialog(dialog)) {
        return;
    }
    _challengePopup.reset(popup);
    parent->addChild(popup, POPUP_Z_ORDER);
}

bool IChallengePopupHandler::fillDialog(Widget* dialog) {
    GcmHelper* gcm = GcmHelper::getInstance();
    Widget* panel = findIn(dialog, "", "panel_awal");
    Widget* accept = findIn(panel, "panel_awal", "oke_button");
    Widget* later = findIn(panel, "panel_awal", "nanti_button");
    auto* name = dynamic_cast<engine::ui::TextBMFont*>(findIn(panel, "panel_awal", "nama"));
    Widget* topicBackground = findIn(dialog, "", "bg_subtopik");
    auto* topic =
        dynamic_cast<engine::ui::TextBMFont*>(findIn(topicBackground, "bg_subtopik", "subtopik"));
    // topicBackground needs no test of its own: with a null parent findIn returns no topic.
    if (!accept || !later || !name || !topic) {
        return false;
    }
    accept->addTouchEventListener(
        [this](Widget* sender, Widget::TouchEventType type) { onChallengeAccepted(sender, type); });
    later->addTouchEventListener(
        [this](Widget* sender, Widget::TouchEventType type) { onChallengeRejected(sender, type); });
    name->setString(gcm->_pushUserName);

    topic->setString("#" + gcm->_pushTopicName);
    // A long topic is drawn smaller rather than past the dialog's edges.
    const float textWidth = topic->getContentSize().width;
    // A text 600 wide at scale 1 would need 615, more than 440, so its scale becomes 425 / 600,
    // about 0.71, and the background comes out 440 wide. A text 200 wide keeps its scale and gets
    // a background of 215.
    if (textWidth * topic->getScaleX() + TOPIC_PADDING > TOPIC_MAX_WIDTH && textWidth > 0) {
        topic->setScale((TOPIC_MAX_WIDTH - TOPIC_PADDING) / textWidth);
    }
    const engine::Size size(textWidth * topic->getScaleX() + TOPIC_PADDING,
                            topicBackground->getContentSize().height *
                                topicBackground->getScaleY());
    topicBackground->setContentSize(size);
    topic->setPosition(size.width / 2, size.height / 2);
    return true;
}

void IChallengePopupHandler::destroyChallengeScreen() {
    closePopup();
    _challengeParent = nullptr;
}

void IChallengePopupHandler::closePopup() {
    if (_challengePopup) {
        // The popup may be answering one of its own buttons: it goes after the frame.
        _challengePopup->retain();
        _challengePopup->autorelease();
        _challengePopup->removeFromParentAndCleanup(true);
        // Empty again, so showChallengeScreen can open the next popup.
        _challengePopup.reset();
    }
}

void IChallengePopupHandler::onChallengeAccepted(Widget*, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::Ended || !_challengePopup) {
        return;
    }
    GcmHelper::getInstance()->setGameplayDataFromGcmData();
    // If the switch fails, popup and parent stay as they are and the player can tap again.
    if (navigation::replace(navigation::Route::Matchup)) {
        // One accept only: this screen is on its way out.
        destroyChallengeScreen();
    }
}

void IChallengePopupHandler::onChallengeRejected(Widget*, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::Ended || !_challengePopup) {
        return;
    }
    declineChallenge();
    closePopup();
}

void IChallengePopupHandler::declineChallenge() {
    const std::string& gameId = GcmHelper::getInstance()->_pushGameId;
    // The game id goes into the path as it is, while the user id is encoded, so a value that does
    // not pass as a game id is not sent. The popup closes all the same.
    if (!safename::isGameId(gameId)) {
        return;
    }
    World* world = World::getInstance();
    // Without an owner: the screen may go before the answer, which nothing reads.
    screen_kit::post(
        nullptr, "/api/game/decline/" + gameId + "/player/" + HttpHelper::pathValue(world->_userId),
        [](const std::string&) {});
}
