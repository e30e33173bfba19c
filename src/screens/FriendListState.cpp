/*
 * Builds the friend list in a chain of requests, each started by the reply to the one before.
 * init() builds the layout, covers it and calls readFriends(); getFriends() and onGetFriends()
 * take turns until the pages of playing friends end, then loadInvitables() and
 * onGetInvitableFriends() do the same, and loadUserData() makes the rows and lifts the cover. From
 * then on onScroll() works out which rows may exist and publishes them through World. Replies
 * reach the screen through weakly(), which drops them once it is gone.
 */
#include "screens/FriendListState.h"

#include "core/Tools.h"
#include "core/World.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "screens/ScreenKit.h"
#include "services/FacebookHelper.h"
#include "services/FriendListReplies.h"
#include "ui/FriendItemContainer.h"
#include "ui/ScreenHeader.h"

#include <algorithm>
#include <cmath>

using engine::ui::Widget;

namespace {

// A child widget of the layout, or null with one log line naming the path.
Widget* child(Widget* parent, const char* name, const char* path) {
    // A null parent counts as a missing child, so lookups can be chained without a check between
    // them.
    Widget* found = parent ? engine::ui::getChildWidgetByName(parent, name) : nullptr;
    if (!found) {
        engine::log(std::string("friend list: ") + FriendListState::LAYOUT + " has no " + path);
    }
    return found;
}

// Compares whole entries between the commas, so a longer name that merely contains the permission
// does not count.
bool hasPermission(const std::string& list, const std::string& permission) {
    const std::vector<std::string> granted = Tools::getInstance()->split(list, ',');
    return std::find(granted.begin(), granted.end(), permission) != granted.end();
}

} // namespace

engine::Scene* FriendListState::createScene() {
    return screen_kit::sceneWith<FriendListState>(
        [](engine::Scene& scene, FriendListState& screen) {
            // The root is null when the layout did not load; the scene then keeps its own
            // background colour.
            if (auto* root = dynamic_cast<engine::ui::Layout*>(screen._root)) {
                scene.setBackgroundColor(root->getBackGroundColor());
            }
        });
}

FriendListState::~FriendListState() {
    // Covers the requests whose ids track() kept. The login has no id and relies on weakly()
    // alone.
    FacebookHelper::getInstance()->deleteRequestCallbacks(_facebookRequests);
}

bool FriendListState::init() {
    if (!Layer::init()) {
        return false;
    }
    // Registered before the layout is built, so the player can leave even when that fails.
    listenForBack();
    // Rows of an earlier list never act on this one.
    publishWindow(0, -1);
    if (!buildLayout()) {
        // Still a success: the screen exists and the back key works, but nothing is loaded.
        return true;
    }
    initChallengeScreenParent();
    // The cover goes up before the reading starts, because the last reply takes it down through
    // finishLoading().
    startLoading(this);
    readFriends();
    return true;
}

void FriendListState::onBackPressed() {
    navigation::replace(navigation::Route::MainMenu);
}

void FriendListState::listenForBack() {
    // The handler captures nothing, since onBackPressed() is static, and so holds no pointer to
    // the screen.
    screen_kit::onBackKey(*this, [] { onBackPressed(); });
}

// False only when the root, the panel or the scroll view is missing, as the list cannot work
// without them. The header and its parts are optional: what is missing is logged and skipped.
bool FriendListState::buildLayout() {
    _root = screen_kit::addLayout(*this, LAYOUT);
    if (!_root) {
        return false;
    }
    _root->setTouchEnabled(false);
    _panel = child(_root, "Panel_32", "Panel_59/Panel_32");
    if (!_panel) {
        return false;
    }
    _panel->setTouchEnabled(false);

    engine::Director* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();
    if (Widget* header = child(_panel, "Header", "Panel_59/Panel_32/Header")) {
        // Stretches the header over the visible width and keeps its height; the logo and the
        // options button below are then placed by the new width.
        header->setContentSize({visible.width, header->getContentSize().height});
        header->setPositionX(origin.x + (visible.width - header->getContentSize().width) * 0.5f);
        if (Widget* logo = child(header, "Logo", "Panel_59/Panel_32/Header/Logo")) {
            logo->setPositionX(header->getContentSize().width * 0.5f);
        }
        // Over the loading overlay: the back key leaves while the friends still load, and so
        // does the back control.
        const engine::Vec2 centre = convertToNodeSpace(
            header->convertToWorldSpace({0.0f, header->getContentSize().height / 2}));
        // The point is the middle of the header's left edge, turned into this screen's
        // coordinates, because the button is added to the screen and not to the header.
        if (engine::ui::Button* back =
                ScreenHeader::addBackButton(*this, centre.x, centre.y, [] { onBackPressed(); })) {
            back->setLocalZOrder(LOADING_Z_ORDER + 1);
        }
        if (auto* menu = dynamic_cast<engine::ui::Button*>(
                child(header, "menu_button", "Panel_59/Panel_32/Header/menu_button"))) {
            ScreenHeader::styleOptionsButton(*menu, header->getContentSize().width);
            menu->addTouchEventListener([this](Widget*, Widget::TouchEventType type) {
                if (type == Widget::TouchEventType::Ended) {
                    onMenuClicked();
                }
            });
        }
    }

    _friendScrollView = dynamic_cast<engine::ui::ScrollView*>(
        child(_panel, "scrollview", "Panel_59/Panel_32/scrollview"));
    if (!_friendScrollView) {
        return false;
    }
    _friendScrollView->setTouchEnabled(true);
    _friendScrollView->setSwallowTouches(false);
    _friendScrollView->addEventListener(
        [this](engine::ui::ScrollView* sender, engine::ui::ScrollView::EventType type) {
            onScroll(sender, type);
        });
    return true;
}

void FriendListState::startLoading(engine::Node* parent) {
    // No second cover is added while a loading layer exists. The cover goes in before the base
    // class adds its overlay, so that it lies beneath.
    if (!_loadingLayer && parent) {
        engine::ui::Layout* cover = engine::ui::Layout::create();
        cover->setName(BLACK_COVER);
        cover->setContentSize(engine::Director::getInstance()->getWinSize());
        cover->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::Solid);
        cover->setBackGroundColor({0, 0, 0});
        cover->setBackGroundColorOpacity(255);
        parent->addChild(cover);
    }
    ILoadingScreen::startLoading(parent);
}

void FriendListState::finishLoading() {
    // Searches this screen's own children, so it finds the cover only if startLoading() was given
    // this screen as parent, as init() does.
    removeChildByName(BLACK_COVER);
    ILoadingScreen::finishLoading();
}

// Signs in when the friends permissions are missing, then reads the friends who play.
void FriendListState::readFriends() {
    FacebookHelper* facebook = FacebookHelper::getInstance();
    const std::string granted = facebook->getPermissionList();
    if (facebook->isLoggedIn() && hasPermission(granted, "user_friends") &&
        hasPermission(granted, "user_location")) {
        getFriends(0, FRIENDS_LIMIT, "");
    } else {
        // The bridge gives no id for a login: the callback holds the screen weakly instead.
        facebook->login(LOGIN_PERMISSIONS,
                        weakly([](FriendListState* self, int code, const std::string&) {
                            // Any other code starts no request, so the chain never begins and the
                            // cover stays.
                            if (code == 0) {
                                self->getFriends(0, FRIENDS_LIMIT, "");
                            }
                        }));
    }
    track(facebook->apiGet("/me/permissions", {},
                           weakly([](FriendListState* self, int code, const std::string& reply) {
                               self->onGetPermissions(code, reply);
                           })));
}

// Asks for one page. The first call sends limit 5000, offset 0 and no cursor; later ones take all
// three from the link in the previous reply. Offset and cursor travel in the callback, so the
// reply is read against the page it answers.
void FriendListState::getFriends(int offset, int limit, const std::string& afterId) {
    platform::FacebookBridge::Params params = {{"fields", "name,id,picture"},
                                               {"limit", std::to_string(limit)},
                                               {"offset", std::to_string(offset)}};
    if (!afterId.empty()) {
        params["__after_id"] = afterId;
    }
    track(FacebookHelper::getInstance()->apiGet(
        "/me/friends", params,
        weakly([offset, afterId](FriendListState* self, int code, const std::string& reply) {
            self->onGetFriends(code, reply, offset, afterId);
        })));
}

// Remembers a page under a key such as "friends|5000|abc"; the list name keeps the two kinds of
// paging apart. On a repeat the caller moves on as if the list had ended.
bool FriendListState::firstAsk(const char* list, int offset, const std::string& cursor) {
    return _pagesAsked.insert(std::string(list) + "|" + std::to_string(offset) + "|" + cursor)
        .second;
}

void FriendListState::onGetFriends(int code, const std::string& reply, int offset,
                                   const std::string& afterId) {
    if (code != 0) {
        // A failed page ends the chain: neither the invitable friends nor any rows follow, even
        // for friends already received.
        return;
    }
    friend_list::FriendPage page =
        friend_list::readFriendPage(reply, "__after_id", offset, afterId);
    // Counts only playing friends. loadUserData() uses it as the index where the invitable ones
    // begin, so it has to grow together with _friendData here and stay unchanged when those are
    // added.
    _friendCount += static_cast<unsigned>(page.friends.size());
    std::move(page.friends.begin(), page.friends.end(), std::back_inserter(_friendData));
    if (page.hasNext && firstAsk("friends", page.nextOffset, page.nextCursor)) {
        getFriends(page.nextOffset, page.nextLimit, page.nextCursor);
    } else {
        // Reached once, after the last page of playing friends, which keeps them all ahead of the
        // invitable ones.
        loadInvitables(0, INVITABLES_LIMIT, "");
    }
}

void FriendListState::loadInvitables(int offset, int limit, const std::string& after) {
    platform::FacebookBridge::Params params = {{"limit", std::to_string(limit)},
                                               {"offset", std::to_string(offset)}};
    if (!after.empty()) {
        params["after"] = after;
    }
    track(FacebookHelper::getInstance()->apiGet(
        "/me/invitable_friends", params,
        weakly([offset, after](FriendListState* self, int code, const std::string& reply) {
            self->onGetInvitableFriends(code, reply, offset, after);
        })));
}

void FriendListState::onGetInvitableFriends(int code, const std::string& reply, int offset,
                                            const std::string& after) {
    if (code != 0) {
        return;
    }
    friend_list::FriendPage page = friend_list::readFriendPage(reply, "after", offset, after);
    // Kept apart from _friendData until loadUserData() joins the two.
    std::move(page.friends.begin(), page.friends.end(), std::back_inserter(_invitableData));
    if (page.hasNext && firstAsk("invitables", page.nextOffset, page.nextCursor)) {
        loadInvitables(page.nextOffset, page.nextLimit, page.nextCursor);
    } else {
        loadUserData(0);
    }
}

void FriendListState::onGetPermissions(int, const std::string&) {
}

engine::Node* FriendListState::getItemTemplate() const {
    return child(_panel, "list_friend", "Panel_59/Panel_32/list_friend");
}

// Appends the invitable friends after the playing ones and makes a placeholder for each row. With
// 3 playing and 2 invitable friends, _friendCount is 3, so rows 0 to 2 are playing and rows 3 and
// 4 invitable.
void FriendListState::loadUserData(unsigned count) {
    std::move(_invitableData.begin(), _invitableData.end(), std::back_inserter(_friendData));
    _invitableData.clear();
    const unsigned total = static_cast<unsigned>(_friendData.size());
    // 0 means all, and a larger count is cut to what was received: with 7 friends, both 0 and 10
    // give 7.
    count = count == 0 ? total : std::min(count, total);

    engine::Node* itemTemplate = getItemTemplate();
    const float rowHeight = itemTemplate ? itemTemplate->getContentSize().height : 0.0f;
    // Without a row template no rows are made, but the code below still lifts the cover, over an
    // empty list.
    for (unsigned d = 0; itemTemplate && d < count; ++d) {
        std::map<std::string, std::string>& data = _friendData[d];
        FriendItemContainer* container = FriendItemContainer::create();
        // Indexing the map adds an empty text for a missing key, so a friend without a name or
        // picture still gets a row.
        container->initItem(data["name"], data["picture"], data["id"], d >= _friendCount,
                            static_cast<int>(d), itemTemplate, _friendScrollView);
        _friendScrollView->addChild(container);
        _containers.push_back(container);
    }
    _shownCount += itemTemplate ? count : 0;
    // Room for all rows made so far: 20 rows of 100 make a height of 2000.
    _friendScrollView->setInnerContainerSize(
        {_friendScrollView->getContentSize().width, static_cast<float>(_shownCount) * rowHeight});
    // Read after the resize, which changes it; onScroll() needs the new value for its clamp.
    _minInnerY = _friendScrollView->getMinInnerY();
    _friendScrollView->scrollToTop(0.1f, false);
    // Called directly so that a window is published at once, without waiting for a scroll event.
    onScroll(_friendScrollView, engine::ui::ScrollView::EventType::Scrolling);

    if (_shownCount >= total || !itemTemplate) {
        // The rows were given their data in initItem(), so the raw replies are no longer needed.
        _friendData.clear();
        _allLoaded = true;
        finishLoading();
    }
}

// The rows that may exist: the visible ones, about one above and up to three below. Rows are
// counted from the top; the inner container is as tall as the rows (or the view).
void FriendListState::onScroll(engine::ui::ScrollView*, engine::ui::ScrollView::EventType) {
    if (!_friendScrollView || _containers.empty()) {
        return;
    }
    // A pull past the top edge gives a position below the minimum; the clamp treats it as resting
    // at the top.
    const float y = std::max(_friendScrollView->getInnerContainerPosition().y, _minInnerY);
    // The inner container hangs below the view by -y, so bottom and top are the view's edges
    // measured up from the end of the list.
    const float bottom = std::floor(-y);
    const float top = std::floor(bottom + _friendScrollView->getContentSize().height);
    const int n = static_cast<int>(_containers.size());
    const float h = _containers.front()->getContentSize().height;
    // A row height of 0 cannot be divided by; an empty window is published instead.
    if (h <= 0.0f) {
        publishWindow(0, -1);
        return;
    }
    // Heights count from the end of the list and rows from its top, hence the subtraction from n.
    // With 20 rows of 100, a view of 500 and y = -950, bottom is 950 and top 1450: first = 20 - 2
    // - 14 = 4 and last = 20 + 2 - 9 = 13, while rows 5 to 10 are in view.
    const int first = std::max(0, n - 2 - static_cast<int>(std::floor(top / h)));
    const int last = std::min(n - 1, n + 2 - static_cast<int>(std::floor(bottom / h)));
    publishWindow(first, last);
}

// Sets the screen's own copy and the one in World together so that they agree. Both ends are
// included, so 0 and -1 mean no row at all.
void FriendListState::publishWindow(int first, int last) {
    _firstVisible = first;
    _lastVisible = last;
    World::getInstance()->_friendListFirstVisible = first;
    World::getInstance()->_friendListLastVisible = last;
}

void FriendListState::onMenuClicked() {
    screen_kit::openOptions();
}

void FriendListState::track(int requestId) {
    // Negative ids are not kept, so the destructor passes on only ids from 0 up.
    if (requestId >= 0) {
        _facebookRequests.push_back(requestId);
    }
}

std::function<void(int, const std::string&)>
FriendListState::weakly(std::function<void(FriendListState*, int, const std::string&)> handler) {
    // _alive is the only owning pointer to its flag, so it expires with the screen. The bare this
    // in the closure is used only after that check, which holds only if replies arrive on the
    // thread that destroys the screen.
    std::weak_ptr<bool> alive = _alive;
    return [this, alive, handler = std::move(handler)](int code, const std::string& reply) {
        if (!alive.expired()) {
            handler(this, code, reply);
        }
    };
}
