#pragma once

#include "engine/base/RefPtr.h"
#include "engine/ui/Layout.h"
#include "ui/FacebookFriendItem.h"
#include "ui/RemoteSprite.h"

#include <memory>
#include <string>

namespace engine::ui {
class ScrollView;
}

// The light placeholder of one friend in the friend list: it knows the friend and its row
// number and draws nothing by itself. About every CHECK_INTERVAL seconds it compares its row
// with the window the list publishes (World::_friendListFirstVisible .. _friendListLastVisible):
// inside it shows a row and a round photo, taken from two pools shared by every container;
// outside it hands them back. Photos download one at a time for the whole list: the container
// whose download is in flight holds the one slot until the download ends, or until the
// container goes, so leaving the list mid-download never blocks later photos.
class FriendItemContainer : public engine::ui::Layout {
public:
    static constexpr float CHECK_INTERVAL = 0.03f;
    static constexpr const char* PHOTO_TEMPLATE = "sample_friend_list.png";
    static constexpr int PHOTO_RING = 54;

    static FriendItemContainer* create();
    ~FriendItemContainer() override;

    // Stores the friend and the row number, takes the template's size and a centred list
    // placement. The template is the row template of the friend list's layout; the scroll view
    // is not used.
    void initItem(const std::string& name, const std::string& photoUrl, const std::string& id,
                  bool invitable, int rowIndex, engine::Node* itemTemplate,
                  engine::ui::ScrollView* scrollView);

    void onEnter() override;
    void update(float dt) override;

    // Shows the row when none is shown.
    void setContent(FacebookFriendItem* row);
    void loadPhoto();
    void onRemoteSpriteLoaded(RemoteSprite* photo);
    // A tap on the photo of a playing friend opens the player info screen. An invitable friend's
    // id is an invitation token, not a player, and a drag of the list is not a tap.
    void onPhotoClicked(engine::Node* sender, engine::Touch* touch);

    // A pooled row refilled with this friend, or a new one.
    engine::RefPtr<FacebookFriendItem> getFriendItemFromPool();
    static void putFriendItemIntoPool(FacebookFriendItem* row);
    // A pooled photo set to this friend's picture, or a new one; it downloads only when the
    // slot is free. A picture in the texture cache is delivered at once.
    engine::RefPtr<RemoteSprite> getFotoSpriteFromPool();
    static void putFotoSpriteIntoPool(RemoteSprite* photo);

    // Empties both pools (tests, logout).
    static void purgePools();
    static std::size_t friendItemPoolSize();
    static std::size_t fotoSpritePoolSize();
    // Some container's photo is downloading.
    static bool isLoadingPhoto() { return IS_LOADING_PHOTO; }

    int getRowIndex() const { return _rowIndex; }
    FacebookFriendItem* getContent() const { return _content; }
    RemoteSprite* getPhoto() const { return _photo; }
    bool isPhotoLoaded() const { return _isPhotoLoaded; }
    bool holdsDownload() const { return _holdsDownload; }
    const std::string& getFriendId() const { return _friendId; }
    bool isInvitable() const { return _isInvitable; }

private:
    bool inWindow() const;
    void check();
    void showRow();
    void hideRow();
    void takeSlot();
    void releaseSlot();
    RemoteSprite::LoadedCallback loadedCallback();
    RemoteSprite::TouchCallback photoTapCallback();

    static bool IS_LOADING_PHOTO;

    std::string _friendName;
    std::string _photoUrl;
    std::string _friendId;
    bool _isInvitable = false;
    int _rowIndex = 0;
    engine::RefPtr<engine::Node> _itemTemplate;
    FacebookFriendItem* _content = nullptr;
    RemoteSprite* _photo = nullptr;
    bool _isPhotoLoaded = false;
    bool _holdsDownload = false;
    float _checkTimer = CHECK_INTERVAL;
    float _checkInterval = CHECK_INTERVAL;
    // Callbacks kept by pooled photos hold this weakly.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
