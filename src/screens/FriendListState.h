#pragma once

#include "engine/2d/Layer.h"
#include "engine/ui/ScrollView.h"
#include "screens/IChallengePopupHandler.h"
#include "screens/ILoadingScreen.h"
#include "screens/ScreenKit.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {
class Scene;
}
class FriendItemContainer;

// The screen on which the player picks a Facebook friend to challenge on the subtopic chosen in
// the menu (World::_topicName, mode 3). It signs in with the friends permission when needed,
// reads the friends who play page by page, then the friends who can be invited, and lists them
// all: the playing ones first with "Tantang", the invitable ones after with "Ajak Main". Each
// friend gets a light placeholder (FriendItemContainer); the screen publishes which rows may
// exist (World::_friendListFirstVisible .. _friendListLastVisible) on every scroll event.
//
// The screen stays covered (black and the loading overlay) until every friend has a
// placeholder; a refused login or a failing Graph read leaves it covered. The back key
// replaces it with the main menu from the moment it exists, and a pushed challenge is offered
// over the cover too. Its Facebook callbacks are dropped
// by their ids when it goes, and hold it only weakly.
class FriendListState : public screen_kit::Screen<FriendListState>,
                        public IChallengePopupHandler,
                        public ILoadingScreen {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/friend_list.json";
    static constexpr const char* BLACK_COVER = "bgHitamTemp";
    static constexpr const char* LOGIN_PERMISSIONS = "publish_actions,user_friends";
    static constexpr int FRIENDS_LIMIT = 5000;
    static constexpr int INVITABLES_LIMIT = 300;

    static engine::Scene* createScene();
    ~FriendListState() override;
    bool init() override;
    void initChallengeScreenParent() override { _challengeParent = this; }

    // A full-window black panel under the overlay, so the half-built list never shows.
    void startLoading(engine::Node* parent) override;
    void finishLoading() override;
    void onLoading() override {}

    void getFriends(int offset, int limit, const std::string& afterId);
    void loadInvitables(int offset, int limit, const std::string& after);
    void onGetFriends(int code, const std::string& reply, int offset, const std::string& afterId);
    void onGetInvitableFriends(int code, const std::string& reply, int offset,
                               const std::string& after);
    // Places the containers of `count` friends (0: all received).
    void loadUserData(unsigned count);
    void onScroll(engine::ui::ScrollView* sender, engine::ui::ScrollView::EventType type);
    void onGetPermissions(int code, const std::string& reply);
    // The row template, "Panel_59/Panel_32/list_friend"; null when the layout lacks it.
    engine::Node* getItemTemplate() const;

    engine::ui::ScrollView* getScrollView() const { return _friendScrollView; }
    const std::vector<FriendItemContainer*>& getContainers() const { return _containers; }
    unsigned getFriendCount() const { return _friendCount; }
    bool isAllLoaded() const { return _allLoaded; }
    int getFirstVisible() const { return _firstVisible; }
    int getLastVisible() const { return _lastVisible; }

private:
    bool buildLayout();
    // The back key and the back control: the main menu.
    static void onBackPressed();
    void listenForBack();
    void readFriends();
    void onMenuClicked();
    void publishWindow(int first, int last);
    // False for a page of `list` asked for before: links that go round in a circle end there.
    bool firstAsk(const char* list, int offset, const std::string& cursor);
    // Keeps the id of a Facebook request, dropped when the screen goes.
    void track(int requestId);
    std::function<void(int, const std::string&)>
    weakly(std::function<void(FriendListState*, int, const std::string&)> handler);

    engine::ui::Widget* _root = nullptr;
    engine::ui::Widget* _panel = nullptr;
    engine::ui::ScrollView* _friendScrollView = nullptr;
    std::vector<FriendItemContainer*> _containers;
    std::vector<std::map<std::string, std::string>> _friendData;
    std::vector<std::map<std::string, std::string>> _invitableData;
    unsigned _friendCount = 0;
    unsigned _shownCount = 0;
    float _minInnerY = 0.0f;
    int _firstVisible = 0;
    int _lastVisible = -1;
    bool _allLoaded = false;
    std::vector<int> _facebookRequests;
    std::set<std::string> _pagesAsked;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
