#pragma once

#include "engine/base/RefPtr.h"
#include "engine/ui/Widget.h"

namespace engine {
class EventListenerCustom;
class Node;
namespace ui {
class Layout;
}
} // namespace engine

// Mix-in of the menu-type screens that offer a live challenge pushed while they run: on
// "notif_got_gcm" a modal popup names the challenger and the topic; accepting opens the match
// set-up in mode 2; declining ("Nanti") tells the game server, which tells the challenger, and
// closes the popup, the screen staying armed for the next challenge.
//
// States: no parent (before initChallengeScreenParent) -> armed -> showing -> match set-up
// (accept) or armed again (decline).
class IChallengePopupHandler {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/challenge_dialog.json";
    // Above the loading overlay, so a challenge can be answered while the screen loads.
    static constexpr int POPUP_Z_ORDER = 20000;
    static constexpr std::uint8_t DIM_OPACITY = 128;
    // Room left round the topic text in its background, and the widest that background gets.
    static constexpr float TOPIC_PADDING = 15.0f;
    static constexpr float TOPIC_MAX_WIDTH = 440.0f;

    // Registers the push listener; it shows the popup only while a parent is set.
    IChallengePopupHandler();
    virtual ~IChallengePopupHandler();
    IChallengePopupHandler(const IChallengePopupHandler&) = delete;
    IChallengePopupHandler& operator=(const IChallengePopupHandler&) = delete;

    // Shows the popup in `parent` unless one is shown.
    virtual void showChallengeScreen(engine::Node* parent);
    // Removes the popup, if any, and clears the parent.
    virtual void destroyChallengeScreen();
    // Each screen sets the parent to itself while it initialises.
    virtual void initChallengeScreenParent() = 0;

    void onChallengeAccepted(engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type);
    void onChallengeRejected(engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type);

    engine::ui::Layout* getChallengePopup() const { return _challengePopup.get(); }
    engine::Node* getChallengeScreenParent() const { return _challengeParent; }

protected:
    // The screen itself; not owned (it owns this mix-in).
    engine::Node* _challengeParent = nullptr;

private:
    // Removes the popup, if any; the parent stays.
    void closePopup();
    // Leaves the shown challenge for later on the game server.
    void declineChallenge();
    // Fills the dialog's texts from the stored challenge; false when the layout lacks a widget.
    bool fillDialog(engine::ui::Widget* dialog);

    engine::RefPtr<engine::ui::Layout> _challengePopup;
    engine::EventListenerCustom* _pushListener = nullptr;
};
