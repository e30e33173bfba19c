/*
 * Builds a game row from a layout template and completes it as data arrives. initItem() lays out
 * the button, labels and tap area at once and asks Facebook for the other player; onPhotoLoaded()
 * later adds the picture and passes the name on through onPlayerNamed(). A report row has a second
 * late source, showResult(), and rebuilds its line after either one, so the two may come in any
 * order. The request key ties the pending reply to the row's lifetime.
 */
#include "ui/GameRowItem.h"

#include "core/World.h"
#include "engine/2d/ClippingNode.h"
#include "engine/base/Create.h"
#include "engine/texture/TextureCache.h"
#include "flow/Navigation.h"
#include "services/FacebookHelper.h"
#include "ui/RemoteSprite.h"
#include "ui/SubTopicItem.h"

namespace {

constexpr float STENCIL_ALPHA_THRESHOLD = 0.05f;
constexpr float PHOTO_DIAMETER = 50.0f;
constexpr float PHOTO_PICTURE_WIDTH = 54.0f;
constexpr int PHOTO_RING_SIZE = 54;
constexpr int PHOTO_REQUEST_SIZE = 86;

void scaleToWidth(engine::Node& node, float width) {
    // Scales both axes alike: a node 108 wide brought to 54 gets a scale of 0.5. A node without
    // width keeps its scale, which avoids a division by zero.
    const float own = node.getContentSize().width;
    if (own > 0.0f) {
        node.setScale(width / own);
    }
}

} // namespace

GameRowItem::~GameRowItem() {
    // The pending callback holds a plain this, so it must be removed before the row is gone. A
    // negative key means that no request is waiting.
    if (_photoRequestKey >= 0) {
        FacebookHelper::getInstance()->deleteRequestCallback(_photoRequestKey);
    }
}

bool GameRowItem::initItem(const std::string& gameId, const std::string& playerId,
                           const std::string& topicName, const std::string& info, int index,
                           engine::Node* itemTemplate, Callback callback) {
    if (!itemTemplate) {
        return false;
    }
    _callback = std::move(callback);
    _name = topicName;
    _index = index;
    _rowGameId = gameId;
    _rowPlayerId = playerId;

    engine::Node* title = templateChild(itemTemplate, "judul");
    engine::Node* line = templateChild(itemTemplate, "info_label");
    engine::Node* logo = templateChild(itemTemplate, "logo_topik");

    // Made before the size is set below, because getWidth() and getHeight() read the button and
    // must not be called while it is null.
    _button = addFillingButton(BUTTON_FRAME, itemTemplate->getContentSize(), [this] { report(); });
    if (title) {
        addLabel(BOLD_FONT, topicName, *title);
    }
    if (logo) {
        // Stored before the tap area and the request are made, since both the area and the later
        // picture are placed by it.
        _photoPosition = logo->getPosition();
        addPhotoTapArea();
        _photoRequestKey = FacebookHelper::getInstance()->getFBData(
            playerId, PHOTO_REQUEST_SIZE, PHOTO_REQUEST_SIZE,
            [this](const std::map<std::string, std::string>& data) { onPhotoLoaded(data); });
    }
    if (line) {
        _infoLabel = addLabel(BOLD_FONT, info, *line);
    }
    addLevelRing(*this, *itemTemplate, World::getInstance()->getTopicXp(topicName));
    setContentSize({getWidth(), getHeight()});
    return true;
}

float GameRowItem::getWidth() const {
    return _button->getContentSize().width;
}

float GameRowItem::getHeight() const {
    return _button->getContentSize().height;
}

std::string GameRowItem::getInfoText() const {
    return _infoLabel ? _infoLabel->getString() : "";
}

void GameRowItem::setInfoText(const std::string& text) {
    if (_infoLabel) {
        _infoLabel->setString(text);
    }
}

void GameRowItem::onPhotoLoaded(const std::map<std::string, std::string>& data) {
    // The request has been answered, so the destructor has nothing left to cancel.
    _photoRequestKey = -1;
    const auto found = data.find("picture");
    const std::string url = found == data.end() ? std::string() : found->second;
    // An absent or empty name leaves the row unnamed, and onPlayerNamed() is not called.
    if (const auto name = data.find("name"); name != data.end() && !name->second.empty()) {
        _playerName = name->second;
        onPlayerNamed();
    }

    engine::Texture2D* cached =
        url.empty() ? nullptr : engine::TextureCache::getInstance()->getTextureForKey(url);
    // A player without a picture URL takes this branch too, with the download switched off. The
    // tap area already exists, so the photo place answers taps either way.
    if (!cached) {
        RemoteSprite* photo = RemoteSprite::createWithURL(
            url, PHOTO_STENCIL_FRAME, true, [](RemoteSprite*) {}, PHOTO_RING_SIZE, !url.empty(),
            false, nullptr, "");
        if (photo) {
            photo->setPosition(_photoPosition);
            addChild(photo);
        }
        return;
    }
    engine::Sprite* stencil = engine::Sprite::createWithSpriteFrameName(PHOTO_STENCIL_FRAME);
    if (stencil) {
        scaleToWidth(*stencil, PHOTO_DIAMETER);
    }
    engine::Sprite* picture = engine::Sprite::createWithTexture(cached);
    // The picture is 54 wide behind a clip shape 50 wide, so it reaches 2 past the edge on each
    // side and leaves no gap there.
    scaleToWidth(*picture, PHOTO_PICTURE_WIDTH);
    engine::ClippingNode* clip = engine::ClippingNode::create(stencil);
    clip->setAlphaThreshold(STENCIL_ALPHA_THRESHOLD);
    clip->setPosition(_photoPosition);
    clip->addChild(picture);
    addChild(clip);
    // Added after the clipped picture so that it is drawn over the picture's edge.
    if (engine::Sprite* ring = engine::Sprite::createWithSpriteFrameName(PHOTO_RING_FRAME)) {
        ring->setPosition(_photoPosition);
        addChild(ring);
    }
}

void GameRowItem::addPhotoTapArea() {
    engine::ui::Layout* area = engine::ui::Layout::create();
    area->setName(PHOTO_TAP_AREA);
    area->setContentSize({PHOTO_PICTURE_WIDTH, PHOTO_PICTURE_WIDTH});
    // Anchored at its centre so that the square lies evenly around the photo's position.
    area->setAnchorPoint({0.5f, 0.5f});
    area->setPosition(_photoPosition);
    area->setTouchEnabled(true);
    onTapEnded(*area, [this] { onPhotoClicked(); });
    addChild(area, PHOTO_TAP_Z_ORDER);
}

void GameRowItem::onPhotoClicked() {
    World::getInstance()->_infoUserId = _rowPlayerId;
    navigation::push(navigation::Route::UserInfo);
}

InvitationItem* InvitationItem::create() {
    return engine::createInstance<InvitationItem>();
}

ReportItem* ReportItem::create() {
    return engine::createInstance<ReportItem>();
}

void ReportItem::showResult(const ReportResult& result) {
    _result = result;
    updateLine();
}

// With neither value known the line keeps the text given to initItem(). With only the name "A" it
// reads "Lawan: A", with only an outcome it is that outcome, and with both it is "A · " followed
// by the outcome.
void ReportItem::updateLine() {
    const std::string outcome = _result.text();
    if (outcome.empty() && getPlayerName().empty()) {
        return;
    }
    if (outcome.empty()) {
        setInfoText("Lawan: " + getPlayerName());
    } else {
        // The escaped bytes are the middle dot in UTF-8, written out so that the text does not
        // depend on the encoding of the source.
        setInfoText(getPlayerName().empty() ? outcome : getPlayerName() + " \xC2\xB7 " + outcome);
    }
}
