/*
 * Builds and refills one friend row and turns a tap on its button into a match challenge or a
 * Facebook invite. initItem() creates the child nodes once from the template, and reinit() later
 * changes only their text and colour. A tap goes through onClicked() to challenge() for a playing
 * friend, or to invite(), whose answer reaches challenge() through onInviteAnswered().
 * _appRequestId tracks the pending invite, and recycle() has to drop it before the row is
 * refilled.
 */
#include "ui/FacebookFriendItem.h"

#include "core/World.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Create.h"
#include "engine/base/Log.h"
#include "engine/ui/Button.h"
#include "flow/Navigation.h"
#include "services/FacebookHelper.h"
#include "services/FriendListReplies.h"

namespace {

using engine::Node;

// A child of the row template, or null with one log line naming it.
Node* templatePart(Node* itemTemplate, const char* name) {
    Node* part = itemTemplate->getChildByName(name);
    if (!part) {
        engine::log(std::string("friend row: the row template has no \"") + name + "\"");
    }
    return part;
}

// Copies position and scale but not the anchor point, so callers that need another anchor set it
// themselves.
void placeLike(Node* node, const Node* part) {
    node->setPosition(part->getPosition());
    node->setScaleX(part->getScaleX());
    node->setScaleY(part->getScaleY());
}

} // namespace

FacebookFriendItem* FacebookFriendItem::create() {
    return engine::createInstance<FacebookFriendItem>();
}

FacebookFriendItem::~FacebookFriendItem() {
    dropAppRequest();
}

// Leaves the id in one field and empties the other, so a pooled row cannot keep the id of its
// former friend. Id "42" with `invitable` true gives _inviteId "42" and an empty _friendId.
void FacebookFriendItem::store(const std::string& id, const std::string& name,
                               const std::string& photoUrl, bool invitable) {
    _isInvitable = invitable;
    (invitable ? _inviteId : _friendId) = id;
    (invitable ? _friendId : _inviteId).clear();
    _friendName = name;
    _photoUrl = photoUrl;
}

// A part missing from the template, or a node that cannot be created, is left out and the row
// still counts as built. Call it once per row: it adds children without removing earlier ones, so
// a second call would double them.
bool FacebookFriendItem::initItem(Node* itemTemplate, const std::string& name,
                                  const std::string& photoUrl, const std::string& id,
                                  bool invitable) {
    if (!itemTemplate) {
        return false;
    }
    store(id, name, photoUrl, invitable);
    _placeholderFrame = PLACEHOLDER_FRAME;
    setContentSize(itemTemplate->getContentSize());

    if (Node* part = templatePart(itemTemplate, "foto")) {
        if (engine::Sprite* placeholder =
                engine::Sprite::createWithSpriteFrameName(_placeholderFrame)) {
            placeholder->setName("foto");
            placeLike(placeholder, part);
            addChild(placeholder);
        }
    }
    if (Node* part = templatePart(itemTemplate, "name")) {
        if (engine::Label* label = engine::Label::createWithBMFont(FONT, name)) {
            label->setName("name");
            placeLike(label, part);
            label->setColor(part->getColor());
            label->setAnchorPoint({0.0f, 0.0f});
            addChild(label);
        }
    }
    if (Node* part = templatePart(itemTemplate, "ajak_bg")) {
        if (engine::ui::Button* button =
                engine::ui::Button::create(BUTTON_FRAME, "", "", engine::ui::ImageSource::Frame)) {
            button->setName("ajak_bg");
            // Scale-9 mode lets the frame stretch to the template's size without distorting its
            // corners.
            button->setScale9Enabled(true);
            button->setContentSize(part->getContentSize());
            button->setColor(invitable ? INVITE_COLOR : CHALLENGE_COLOR);
            button->setPosition(part->getPosition());
            button->setAnchorPoint({0.0f, 0.0f});
            // The list under the button can still be dragged.
            button->setSwallowTouches(false);
            // The handler reads _isInvitable at the time of the tap, so reinit() can switch the
            // row's kind without registering it again.
            button->addTouchEventListener(
                [this](engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type) {
                    onClicked(sender, type);
                });
            addChild(button);
        }
    }
    if (Node* part = templatePart(itemTemplate, "ajak_label")) {
        if (engine::Label* label =
                engine::Label::createWithBMFont(FONT, invitable ? INVITE_TEXT : CHALLENGE_TEXT)) {
            // This name differs from the template's "ajak_label"; reinit() finds the label by it,
            // so both places must change together.
            label->setName("label_button");
            placeLike(label, part);
            label->setColor(part->getColor());
            addChild(label);
        }
    }
    if (Node* part = templatePart(itemTemplate, "pembagi")) {
        if (engine::Sprite* divider = engine::Sprite::createWithSpriteFrameName(DIVIDER_FRAME)) {
            placeLike(divider, part);
            addChild(divider);
        }
    }
    return true;
}

// Children are looked up by name and skipped when initItem() could not create them. A pending
// invite is not touched here: without recycle() first, its late answer would start a challenge
// under the new friend's name.
void FacebookFriendItem::reinit(const std::string& id, const std::string& name,
                                const std::string& photoUrl, bool invitable) {
    store(id, name, photoUrl, invitable);
    if (auto* label = dynamic_cast<engine::Label*>(getChildByName("label_button"))) {
        label->setString(invitable ? INVITE_TEXT : CHALLENGE_TEXT);
    }
    if (Node* button = getChildByName("ajak_bg")) {
        button->setColor(invitable ? INVITE_COLOR : CHALLENGE_COLOR);
    }
    if (auto* label = dynamic_cast<engine::Label*>(getChildByName("name"))) {
        label->setString(name);
    }
}

void FacebookFriendItem::recycle() {
    dropAppRequest();
}

void FacebookFriendItem::onClicked(engine::ui::Widget*, engine::ui::Widget::TouchEventType type) {
    // Only a finished tap counts; the begin, move and cancel phases of a touch, such as a drag of
    // the list, do nothing.
    if (type != engine::ui::Widget::TouchEventType::Ended) {
        return;
    }
    if (_isInvitable) {
        invite();
    } else {
        challenge(_friendId);
    }
}

// The friend list was opened in mode 3 with the subtopic set, so the match set-up challenges
// this opponent on it.
void FacebookFriendItem::challenge(const std::string& opponentId) {
    World* world = World::getInstance();
    // After an invite this id comes from the Facebook reply and not from _inviteId, while the name
    // is still the one stored in the row.
    world->_opponentId = opponentId;
    world->_opponentNameShort = _friendName;
    navigation::replace(navigation::Route::Matchup);
}

void FacebookFriendItem::invite() {
    // Tapping again replaces the earlier invite, so at most one callback is registered per row.
    dropAppRequest();
    std::weak_ptr<bool> alive = _alive;
    _appRequestId = FacebookHelper::getInstance()->appRequest(
        {{"message", INVITE_MESSAGE}, {"title", INVITE_TITLE}, {"to", _inviteId}},
        [this, alive](int code, const std::string& reply) {
            // _alive dies with the row, so an expired pointer means `this` is gone and must not be
            // touched.
            if (!alive.expired()) {
                onInviteAnswered(code, reply);
            }
        });
}

// The answer names the invited friend by their user id in "to"; a cancelled dialog, an error
// or any other answer leaves the list as it is.
void FacebookFriendItem::onInviteAnswered(int code, const std::string& reply) {
    // The request is finished whatever the code says. Resetting the id first keeps a later
    // dropAppRequest(), for instance from the destructor after the screen is replaced, from
    // deleting a callback already used.
    _appRequestId = NO_REQUEST;
    if (code != 0) {
        return;
    }
    const std::string invited = friend_list::readInvitedFriend(reply);
    if (!invited.empty()) {
        challenge(invited);
    }
}

// Can be called repeatedly: once the id is back to NO_REQUEST, further calls do nothing. invite(),
// recycle() and the destructor rely on that.
void FacebookFriendItem::dropAppRequest() {
    if (_appRequestId != NO_REQUEST) {
        FacebookHelper::getInstance()->deleteRequestCallback(_appRequestId);
        _appRequestId = NO_REQUEST;
    }
}
