#pragma once

#include "engine/2d/Layer.h"
#include "engine/base/RefPtr.h"
#include "screens/IChallengePopupHandler.h"
#include "screens/ILoadingScreen.h"
#include "screens/MainMenuData.h"
#include "screens/ScreenKit.h"
#include "ui/AnimatedScrollviewContainer.h"
#include "ui/RemoteSprite.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class EventListenerCustom;
class EventListenerKeyboard;
namespace ui {
class PageView;
class Widget;
} // namespace ui
} // namespace engine

// The hub of the game: one scrolling list of an ad carousel, the promotion banner, the promoted
// topic's subtopics, the player's turns ("Giliranmu"), finished games ("Hasil"), favourite topics
// ("Topik Favorit") and all categories ("Semua Kategori"), from the game server's menu reply or
// the checked copy kept in World.
//
// Loading: the overlay covers the menu until the list is built (after the banner and topic icons
// are in) and every ad image has arrived, in whatever order they come. A reply that does not
// check is not cached: the overlay goes and the no-connection screen explains. Links from the
// server (banner, ads) open only through the platform device, which takes http and https only.
class MainMenuState : public screen_kit::Screen<MainMenuState>,
                      public ILoadingScreen,
                      public IChallengePopupHandler,
                      public AnimatedScrollviewContainer {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/Menu_topik.json";
    static constexpr const char* START_LOADING = "start_loading";
    static constexpr const char* MUSIC = "music/House_brenvia.ogg";
    static constexpr float IKLAN_INTERVAL = 7.0f;
    static constexpr int CONNECT_TIMEOUT = 10;
    static constexpr int READ_TIMEOUT = 15;
    // The panel of a refused menu reply.
    static constexpr const char* REFUSAL_PANEL = "menu_refused";
    // A cached menu reply older than this (seconds) is asked for again when a menu is built.
    static constexpr double MENU_DATA_MAX_AGE = 30.0;

    ~MainMenuState() override;
    bool init() override;
    void onEnter() override;
    void onExit() override;

    // Builds the ad images in a fresh random order and covers the menu with the overlay.
    using ILoadingScreen::startLoading;
    virtual void startLoading();
    void onLoading() override;
    // Removes the overlay and fills the carousel; then a challenge waiting in the push data is
    // offered.
    void finishLoading() override;
    void initChallengeScreenParent() override { _challengeParent = this; }

    // A menu reply (or the cached one): checked, cached, then the icons and the list.
    void onHttpRequestCompleted(const std::string& body);
    void loadIconAndBanner();
    // One icon download ended; null for the check after the downloads were started.
    void onIconLoaded(RemoteSprite* sprite);
    void setupGUI();
    void onRemoteImageLoaded(RemoteSprite* sprite);
    // The carousel's next page, or its first after the last.
    void updateIklanView(float dt);
    void onBannerClicked();
    // A tap on the carousel page of the ad image.
    void onIklanClicked(const RemoteSprite* sender);

    bool isGuiReady() const { return _guiReady; }

    // A push about one of the player's games: the data is asked again and the panels of turns
    // and results are built anew when they changed.
    void refreshMenuData();
    void onMenuDataRefreshed(const std::string& body);
    engine::ui::PageView* getIklanView() const { return _iklanView; }

private:
    // The data step runs once the menu is on screen, so the icon downloads it starts belong to
    // the menu's scene.
    void loadData();
    void requestMenuData();
    // Covers the menu and sends the deletion of a refused invitation; the reply replaces the
    // menu with a new one built from the edited cache.
    void finishRefusal(const std::string& gameId);
    // A refused or unusable menu reply: a panel over the menu offers "Coba lagi" (a new menu,
    // which asks again) and "Keluar akun" (log out to the login screen).
    void showRefusal();
    // One log line naming the layout file and the widget path; null when missing.
    engine::ui::Widget* widgetAt(engine::Node* from, const std::string& path) const;
    void placeHeader(engine::ui::Widget& root);
    bool prepareList(engine::ui::Widget& root);
    void addBanner();
    void addPanels(engine::ui::Widget& templates);
    // The reply's XP and subtopic information, into World.
    void storeMenuFacts();
    // Starts a download of a topic icon unless it is there; true when one was started.
    bool fetchIcon(const std::string& name);
    // Opens a link of the server in the browser; false when there is none or it is refused.
    static bool openLink(const std::string& link);
    // Wraps a callback so that it does nothing once the menu has gone.
    template <class... Args> auto guarded(void (MainMenuState::*method)(Args...));

    engine::ui::PageView* _iklanView = nullptr;
    engine::ui::Widget* _scrollList = nullptr;
    engine::EventListenerCustom* _startLoadingListener = nullptr;
    // Hears refusals for the menu's whole life, also from a screen pushed over it.
    engine::EventListenerCustom* _refusalListener = nullptr;
    engine::EventListenerCustom* _gameUpdateListener = nullptr;
    engine::ui::Widget* _templates = nullptr;
    // The panels of the list, in order, as addPanels made them.
    std::vector<engine::Node*> _panels;
    std::vector<engine::RefPtr<RemoteSprite>> _iklanSprites;
    // The link and carousel position of every ad image shown.
    std::map<const engine::Node*, std::pair<int, std::string>> _iklanLinks;
    int _pendingIklan = 0;
    bool _guiReady = false;
    bool _awaitingFinish = false;
    int _pendingIcons = 0;
    std::string _bannerLink;
    MainMenuData _menu;
    // Dropped by the destructor: what guarded() callbacks hold.
    std::shared_ptr<MainMenuState*> _self = std::make_shared<MainMenuState*>(this);
};
