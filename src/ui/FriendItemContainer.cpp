/*
 * Ties each friend's row on the list to pooled nodes by polling instead of listening for scroll
 * events. The timer in update() leads to check(), which goes one way through showRow() and
 * loadPhoto() and the other way through hideRow(). The static IS_LOADING_PHOTO and a container's
 * own _holdsDownload are set together by takeSlot() and cleared together by releaseSlot(), so the
 * container that set the shared flag is the one that clears it. initItem() has to run before the
 * first check, because rows and photos are filled from what it stores.
 */
#include "ui/FriendItemContainer.h"

#include "core/World.h"
#include "engine/base/Create.h"
#include "engine/events/Touch.h"
#include "engine/ui/DragContainer.h"
#include "engine/ui/LayoutParameter.h"
#include "flow/Navigation.h"

#include <vector>

namespace {

// Shared by every container for the whole run; each pooled object holds one reference. Never
// destroyed, so pooled nodes do not outlive the engine at exit.
struct Pools {
    std::vector<engine::RefPtr<FacebookFriendItem>> rows;
    std::vector<engine::RefPtr<RemoteSprite>> photos;
};

Pools& pools() {
    static Pools* instance = new Pools;
    return *instance;
}

// The pool must not be empty, since back() on an empty vector is undefined; both callers test
// first. Moving the reference out hands the pool's hold to the caller, so pop_back() cannot
// destroy the object.
template <class T> engine::RefPtr<T> takeLast(std::vector<engine::RefPtr<T>>& pool) {
    engine::RefPtr<T> last = std::move(pool.back());
    pool.pop_back();
    return last;
}

} // namespace

bool FriendItemContainer::IS_LOADING_PHOTO = false;

FriendItemContainer* FriendItemContainer::create() {
    return engine::createInstance<FriendItemContainer>();
}

FriendItemContainer::~FriendItemContainer() {
    // The photo goes with this container and its download with it.
    if (_holdsDownload) {
        // Guarded by _holdsDownload because a container that was only waiting would free the slot
        // while another download is still running.
        IS_LOADING_PHOTO = false;
    }
}

void FriendItemContainer::initItem(const std::string& name, const std::string& photoUrl,
                                   const std::string& id, bool invitable, int rowIndex,
                                   engine::Node* itemTemplate, engine::ui::ScrollView*) {
    _friendName = name;
    _photoUrl = photoUrl;
    _friendId = id;
    _isInvitable = invitable;
    _rowIndex = rowIndex;
    // Held by a reference because rows are built from the template later, when this container
    // first comes into the window and the pool is empty.
    _itemTemplate.reset(itemTemplate);
    setContentSize(itemTemplate ? itemTemplate->getContentSize() : engine::Size());
    engine::ui::LinearLayoutParameter* parameter = engine::ui::LinearLayoutParameter::create();
    parameter->setGravity(engine::ui::LinearLayoutParameter::Gravity::CenterHorizontal);
    setLayoutParameter(parameter);
    setVisible(false);
}

void FriendItemContainer::onEnter() {
    Layout::onEnter();
    scheduleUpdate();
}

void FriendItemContainer::update(float dt) {
    _checkTimer -= dt;
    if (_checkTimer >= 0.0f) {
        return;
    }
    // Adding the interval instead of resetting carries the overshoot on: at 0.01 left, a frame of
    // 0.016 gives -0.006, and the next check is due in 0.024. After a long frame the timer can
    // stay negative, and then the following frames check once each until it has caught up.
    _checkTimer += _checkInterval;
    check();
}

// Both ends are included: a window of 3 to 7 shows rows 3 and 7. If the first number is greater
// than the last, no row is inside.
bool FriendItemContainer::inWindow() const {
    const World* world = World::getInstance();
    return world->_friendListFirstVisible <= _rowIndex &&
           _rowIndex <= world->_friendListLastVisible;
}

void FriendItemContainer::check() {
    if (inWindow()) {
        if (!_content) {
            showRow();
        }
        // Tested apart from the row, so a photo that found the slot busy is tried again at each
        // check until onRemoteSpriteLoaded() marks it.
        if (!_isPhotoLoaded) {
            loadPhoto();
        }
    } else if (_content && !_holdsDownload) {
        // A container whose download is in flight keeps its row and photo until it ends.
        hideRow();
    }
}

void FriendItemContainer::showRow() {
    // The local reference keeps the row alive on its way from the pool to the child list, as
    // _content is only a plain pointer. If no row could be built, setContent() ignores the null
    // and the next check tries again.
    engine::RefPtr<FacebookFriendItem> row = getFriendItemFromPool();
    setContent(row.get());
}

void FriendItemContainer::hideRow() {
    putFriendItemIntoPool(_content);
    _content = nullptr;
    setVisible(false);
    // Without this reset a container that comes back into the window would count its photo as
    // loaded and never ask for one.
    _isPhotoLoaded = false;
    if (_photo) {
        putFotoSpriteIntoPool(_photo);
        _photo = nullptr;
    }
}

void FriendItemContainer::setContent(FacebookFriendItem* row) {
    if (_content || !row) {
        return;
    }
    addChild(row);
    _content = row;
    setVisible(true);
}

engine::RefPtr<FacebookFriendItem> FriendItemContainer::getFriendItemFromPool() {
    std::vector<engine::RefPtr<FacebookFriendItem>>& pool = pools().rows;
    if (!pool.empty()) {
        engine::RefPtr<FacebookFriendItem> row = takeLast(pool);
        // The argument order differs from initItem() below: here the id comes first, there it
        // follows the photo URL. No template is passed, so a pooled row relies on what it was
        // built with.
        row->reinit(_friendId, _friendName, _photoUrl, _isInvitable);
        return row;
    }
    engine::RefPtr<FacebookFriendItem> row(FacebookFriendItem::create());
    if (!row ||
        !row->initItem(_itemTemplate.get(), _friendName, _photoUrl, _friendId, _isInvitable)) {
        return {};
    }
    return row;
}

void FriendItemContainer::putFriendItemIntoPool(FacebookFriendItem* row) {
    if (!row) {
        return;
    }
    // The pool takes its reference before removeFromParent(), which may drop the last other one;
    // in the reverse order the row could be destroyed before it is stored.
    pools().rows.emplace_back(row);
    row->recycle();
    row->removeFromParent();
}

engine::RefPtr<RemoteSprite> FriendItemContainer::getFotoSpriteFromPool() {
    std::vector<engine::RefPtr<RemoteSprite>>& pool = pools().photos;
    if (!pool.empty()) {
        engine::RefPtr<RemoteSprite> photo = takeLast(pool);
        photo->reDownload(_photoUrl, PHOTO_TEMPLATE, loadedCallback(), photoTapCallback(),
                          !IS_LOADING_PHOTO);
        return photo;
    }
    return engine::RefPtr<RemoteSprite>(
        RemoteSprite::createWithURL(_photoUrl, PHOTO_TEMPLATE, true, loadedCallback(), PHOTO_RING,
                                    !IS_LOADING_PHOTO, true, photoTapCallback(), ""));
}

void FriendItemContainer::putFotoSpriteIntoPool(RemoteSprite* photo) {
    if (!photo) {
        return;
    }
    pools().photos.emplace_back(photo);
    photo->recycle();
    photo->removeFromParent();
}

void FriendItemContainer::loadPhoto() {
    if (!_content) {
        return;
    }
    // A friend without a picture keeps the row's placeholder; a pooled photo would keep the
    // previous friend's picture.
    if (_photoUrl.empty()) {
        _isPhotoLoaded = true;
        return;
    }
    if (!_photo) {
        engine::RefPtr<RemoteSprite> photo = getFotoSpriteFromPool();
        if (!photo) {
            return;
        }
        _photo = photo.get();
        _photo->setName("foto");
        if (engine::Node* foto = _itemTemplate ? _itemTemplate->getChildByName("foto") : nullptr) {
            _photo->setPosition(foto->getPosition());
        }
        addChild(_photo);
        // A picture found in the cache was already delivered while the photo was being fetched, so
        // nothing is downloading and the slot stays free for others.
        if (_photo->getIsDownloading() && !IS_LOADING_PHOTO) {
            takeSlot();
        }
        return;
    }
    // Placed while the slot was busy: still the placeholder.
    if (_holdsDownload || IS_LOADING_PHOTO) {
        return;
    }
    _photo->reDownload("", "", loadedCallback(), nullptr, true);
    // The slot is claimed only if a download really began; otherwise the flag would stay set with
    // no download to end it.
    if (_photo->getIsDownloading()) {
        takeSlot();
    }
}

// Called when the picture is shown, or when its download finally failed: a failed download
// counts as loaded too, so no new attempt is made while the row stays in the window.
void FriendItemContainer::onRemoteSpriteLoaded(RemoteSprite*) {
    // A picture from the cache arrives without the slot, and releasing it then would free the one
    // another container holds.
    if (_holdsDownload) {
        releaseSlot();
    }
    _isPhotoLoaded = true;
}

void FriendItemContainer::onPhotoClicked(engine::Node*, engine::Touch* touch) {
    if (_isInvitable) {
        return;
    }
    // Movement of exactly CANCEL_DISTANCE still counts as a tap, and so does a call without a
    // touch.
    if (touch && touch->getLocation().distance(touch->getStartLocation()) >
                     engine::ui::DragContainer::CANCEL_DISTANCE) {
        return;
    }
    World::getInstance()->_infoUserId = _friendId;
    navigation::push(navigation::Route::UserInfo);
}

void FriendItemContainer::takeSlot() {
    IS_LOADING_PHOTO = true;
    _holdsDownload = true;
}

void FriendItemContainer::releaseSlot() {
    IS_LOADING_PHOTO = false;
    _holdsDownload = false;
}

RemoteSprite::LoadedCallback FriendItemContainer::loadedCallback() {
    std::weak_ptr<bool> alive = _alive;
    // The raw this may be used only after the token is tested: _alive ends with the container,
    // while a photo in the pool can keep this callback longer.
    return [this, alive](RemoteSprite* photo) {
        if (!alive.expired()) {
            onRemoteSpriteLoaded(photo);
        }
    };
}

RemoteSprite::TouchCallback FriendItemContainer::photoTapCallback() {
    std::weak_ptr<bool> alive = _alive;
    return [this, alive](engine::Node* sender, engine::Touch* touch) {
        if (!alive.expired()) {
            onPhotoClicked(sender, touch);
        }
    };
}

// Drops only the pools' own references. Rows and photos on show stay where they are and enter the
// pools when their containers hide them.
void FriendItemContainer::purgePools() {
    pools().rows.clear();
    pools().photos.clear();
}

std::size_t FriendItemContainer::friendItemPoolSize() {
    return pools().rows.size();
}

std::size_t FriendItemContainer::fotoSpritePoolSize() {
    return pools().photos.size();
}
