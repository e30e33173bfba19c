/*
 * Gathers a player's statistics, profile and favourite icons from separate sources and builds the
 * profile page when the last of them is in. init asks the game server; onGetUserInfo stores the
 * reply, starts the icon downloads, then takes the profile from World or from Facebook. These
 * paths meet in buildWhenReady, so icons and profile may arrive in either order. Callbacks are
 * kept off a destroyed screen in three ways: the server request has the screen as owner, Facebook
 * reads are withdrawn by key, and icon downloads check _lifeline.
 */
#include "screens/UserInfoState.h"

#include "core/Tools.h"
#include "core/World.h"
#include "engine/2d/ClippingNode.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "screens/ScreenKit.h"
#include "services/FacebookHelper.h"
#include "services/HttpHelper.h"
#include "ui/RemotePictures.h"
#include "ui/RemoteSprite.h"
#include "ui/ScreenHeader.h"
#include "ui/TopicPanel.h"

#include <rapidjson/document.h>

#include <algorithm>

using engine::ui::Widget;

namespace {

constexpr const char* PHOTO_STENCIL = "sample_ingame.png";
constexpr const char* PHOTO_RING = "ring_foto_86.png";
constexpr const char* PROFILE_TIMER = "user_info_profile_timeout";
constexpr const char* RING_FRAME = "lvl.png";
// The empty part of the win ring, as the XP rings' track.
constexpr engine::Color3B RING_TRACK{214, 222, 230};

void setText(engine::Node* root, const char* path, const std::string& text) {
    if (auto* label = dynamic_cast<engine::ui::TextBMFont*>(
            screen_kit::lookUp(root, UserInfoState::LAYOUT, path))) {
        label->setString(text);
    }
}

int integerMember(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* value = engine::json::member(object, key);
    // IsInt is false for text, fractions and numbers beyond the range of int, so "12", 1.5 and
    // 3000000000 all give 0, as does a missing member.
    return value && value->IsInt() ? value->GetInt() : 0;
}

std::string entry(const std::map<std::string, std::string>& data, const char* key) {
    const auto found = data.find(key);
    return found == data.end() ? "" : found->second;
}

// Scales a sprite to `width` points wide.
engine::Sprite* widthOf(engine::Sprite* sprite, float width) {
    // A null sprite is passed through, and one with no width keeps its scale, which avoids a
    // division by zero. A sprite 172 points wide asked to be 86 gets the scale 0.5.
    if (sprite && sprite->getContentSize().width > 0.0f) {
        sprite->setScale(width / sprite->getContentSize().width);
    }
    return sprite;
}

} // namespace

// The Facebook callbacks hold a bare this, so they are withdrawn before the members go; the base
// class then drops the server requests.
UserInfoState::~UserInfoState() {
    dropFacebookRequests();
}

bool UserInfoState::init() {
    if (!Layer::init()) {
        return false;
    }
    World* world = World::getInstance();
    // The id is fixed here: whatever happens to World's field while the page waits, the later
    // steps compare this copy with the player's own id.
    _shownId = world->_infoUserId;
    startLoading(this);
    const std::string path = "/api/game/player/" + HttpHelper::pathValue(world->_userId) +
                             "/userinfo/" + HttpHelper::pathValue(_shownId);
    screen_kit::post(this, path, [this](const std::string& body) { onGetUserInfo(body); });
    initChallengeScreenParent();

    // The back key works while the page loads too: a read that never answers cannot trap the
    // player.
    screen_kit::onBackKey(*this, [] { navigation::pop(); });
    ScreenHeader::addLoadingBack(*this, LOADING_Z_ORDER + 1, [] { navigation::pop(); });
    return true;
}

void UserInfoState::onExit() {
    dropFacebookRequests();
    Layer::onExit();
}

void UserInfoState::dropFacebookRequests() {
    // onExit and the destructor both come here. The keys are cleared after use, so a repeated call
    // finds none and does nothing.
    if (!_fbRequestKeys.empty()) {
        FacebookHelper::getInstance()->deleteRequestCallbacks(_fbRequestKeys);
        _fbRequestKeys.clear();
    }
}

bool UserInfoState::parseUserInfo(const std::string& body, PlayerStats& out) {
    rapidjson::Document doc;
    if (!HttpHelper::readAnswer(body, doc)) {
        return false;
    }
    const int wins = integerMember(doc, "winCount");
    const int plays = integerMember(doc, "playCount");
    out.stats["winCount"] = wins;
    out.stats["playCount"] = plays;
    out.stats["totalLevel"] = integerMember(doc, "totalLevel");
    // No matches gives 0 rather than a division by zero. The cast cuts the fraction off: 2 wins in
    // 3 matches are 66.67 percent and become 66.
    out.stats["persenMenang"] =
        plays < 1 ? 0
                  : static_cast<int>(static_cast<float>(wins) / static_cast<float>(plays) * 100.0f);
    const rapidjson::Value* favourites = engine::json::member(doc, "favTopicData");
    // Favourites are optional: the reply counts as good with the four statistics alone.
    if (!favourites || !favourites->IsObject()) {
        return true;
    }
    for (const auto& topic : favourites->GetObject()) {
        if (!topic.value.IsObject()) {
            continue;
        }
        // XP is taken only when it is a string; a missing one, or a number, gives "0".
        const rapidjson::Value* xp = engine::json::stringAt(topic.value, {"xp"});
        out.favoriteTopics[std::string(topic.name.GetString(), topic.name.GetStringLength())] = {
            engine::json::text(topic.value, {"icon"}), engine::json::text(topic.value, {"info"}),
            xp ? std::string(xp->GetString(), xp->GetStringLength()) : "0"};
    }
    return true;
}

void UserInfoState::onGetUserInfo(const std::string& body) {
    PlayerStats parsed;
    _statsKnown = parseUserInfo(body, parsed);
    if (!_statsKnown) {
        engine::logError("player info: the server refused the statistics of player " + _shownId +
                         "; showing the page without them");
    }
    _stats = parsed.stats;
    _favoriteTopics = parsed.favoriteTopics;
    World* world = World::getInstance();
    // The player's own rings elsewhere read World's XP table: only his own page updates it;
    // another player's rows carry their XP themselves.
    if (_shownId == world->_userId) {
        for (const auto& [name, topic] : _favoriteTopics) {
            int xp = 0;
            static_cast<void>(Tools::getInstance()->String2Int(topic.xp, xp));
            // max keeps a negative value from wrapping to a huge one in the cast to unsigned: -5
            // is stored as 0.
            world->addTopicXp(name, static_cast<unsigned>(std::max(0, xp)));
        }
    }
    // Has to come before the profile is settled: _profileReady is still false, so an icon callback
    // that runs at once cannot build the page without the profile.
    loadFavouriteIcons();

    if (_shownId != world->_userId) {
        // A read without a bridge never answers: the page then shows without the profile.
        const int key = FacebookHelper::getInstance()->getFBData(
            _shownId, PHOTO_SIZE, PHOTO_SIZE,
            [this](const std::map<std::string, std::string>& data) {
                // Stops the timeout, which would otherwise still report this profile as missing.
                unschedule(PROFILE_TIMER);
                _profile = data;
                _profileReady = true;
                buildWhenReady();
            });
        if (key >= 0) {
            _fbRequestKeys.push_back(key);
            // A read that never answers shows the page without the profile.
            scheduleOnce(
                [this](float) {
                    engine::log("player info: no profile of player " + _shownId + " after " +
                                std::to_string(static_cast<int>(PROFILE_TIMEOUT)) + " s");
                    // Withdrawn before _profileReady is set, so that an answer which comes later
                    // cannot change _profile behind a page already built.
                    dropFacebookRequests();
                    _profileReady = true;
                    buildWhenReady();
                },
                PROFILE_TIMEOUT, PROFILE_TIMER);
        } else {
            // A negative key means there is no read to wait for; the empty _profile then gives
            // empty texts and no photo.
            _profileReady = true;
        }
    } else {
        _isSelf = true;
        _profile = {{"name", world->_userNameShort},
                    {"location", world->_userLocation},
                    {"picture", world->_userPhotoUrl}};
        _profileReady = true;
    }
    buildWhenReady();
}

void UserInfoState::loadFavouriteIcons() {
    World* world = World::getInstance();
    for (const auto& [name, topic] : _favoriteTopics) {
        if (topic.icon.empty() || !world->getIconPath(topic.icon).empty()) {
            continue;
        }
        // Counted before the call, so the count is right even if the callback runs inside it; an
        // icon found on the device is taken off again below. With three favourites, one without an
        // icon, one already stored and one to download, the loop ends at 1 and the callback brings
        // it to 0.
        ++_pendingIcons;
        const bool onDevice = remote_pictures::loadIconExternal(
            topic.icon, [this, alive = std::weak_ptr<int>(_lifeline)](RemoteSprite*) {
                if (alive.lock()) {
                    // The sprite is ignored: whatever the download reports, this icon is no longer
                    // waited for.
                    --_pendingIcons;
                    buildWhenReady();
                }
            });
        if (onDevice) {
            --_pendingIcons;
        }
    }
}

void UserInfoState::buildWhenReady() {
    if (_profileReady && _pendingIcons <= 0 && !_built) {
        setupGUI(_profile, _isSelf);
    }
}

void UserInfoState::setupGUI(const std::map<std::string, std::string>& profile, bool isSelf) {
    _built = true;
    ScreenHeader::dropLoadingBack(*this);
    Widget* root = screen_kit::addLayout(*this, LAYOUT);
    if (!root) {
        finishLoading();
        return;
    }
    if (auto* background = dynamic_cast<engine::ui::Layout*>(root)) {
        ScreenHeader::setBandColor(*this, background->getBackGroundColor());
    }
    engine::Director* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();

    if (Widget* header = screen_kit::lookUp(root, LAYOUT, "Header")) {
        header->setContentSize({visible.width, header->getContentSize().height});
        // This is the header's middle, with its top edge on the screen's: for an origin of 0, a
        // visible size of 640 by 1136 and a header 96 high, it is (320, 1088).
        header->setPosition(origin.x + visible.width / 2,
                            origin.y + visible.height - header->getContentSize().height / 2);
        if (Widget* logo = screen_kit::lookUp(header, LAYOUT, "Header/Logo")) {
            logo->setPositionX(header->getContentSize().width / 2);
        }
        if (Widget* menu = screen_kit::lookUp(header, LAYOUT, "Header/menu_button")) {
            menu->setVisible(false);
        }
        ScreenHeader::addBackButton(*header, 0.0f, [] { navigation::pop(); });
    }
    _scrollView =
        dynamic_cast<engine::ui::ScrollView*>(screen_kit::lookUp(root, LAYOUT, "scrollview"));
    if (_scrollView) {
        _scrollContent = screen_kit::stackList(*_scrollView, LAYOUT);
    }

    Widget* info = screen_kit::lookUp(_scrollContent, LAYOUT, "userInfo/player_info_bg");
    setText(info, "userInfo/player_info_bg/nama", entry(profile, "name"));
    setText(info, "userInfo/player_info_bg/lokasi", entry(profile, "location"));
    setText(info, "userInfo/player_info_bg/pangkat",
            isSelf ? World::getInstance()->_userPangkat : "");
    const std::string picture = entry(profile, "picture");
    if (!picture.empty() && World::getInstance()->_loadProfilePhotos && info) {
        addPhoto(screen_kit::lookUp(info, LAYOUT, "userInfo/player_info_bg/foto"), picture);
    }

    Widget* win = screen_kit::lookUp(_scrollContent, LAYOUT, "userInfo/circle_win");
    Widget* level = screen_kit::lookUp(_scrollContent, LAYOUT, "userInfo/circle_lvl");
    const auto stat = [this](const char* key) {
        // After a refused reply the map is empty and [] would give a made-up 0; the dash shows
        // that the number is unknown.
        return _statsKnown ? std::to_string(_stats[key]) : std::string("-");
    };
    setText(win, "userInfo/circle_win/value_persen", stat("persenMenang"));
    // This label shows matches played, not wins: a playCount of 12 reads "12 pertandingan".
    setText(win, "userInfo/circle_win/value_menang", stat("playCount") + " pertandingan");
    setText(level, "userInfo/circle_lvl/value_lvl", stat("totalLevel"));
    addWinRing(win, _statsKnown ? _stats["persenMenang"] : 0);

    addFavourites(root);
    updateScrollview(nullptr);
    if (_scrollView) {
        _scrollView->jumpToTop();
    }
    finishLoading();
}

void UserInfoState::addPhoto(engine::Node* place, const std::string& url) {
    // place only marks the spot: the photo is added beside it, under the same parent, so a place
    // without a parent cannot be used.
    if (!place || !place->getParent()) {
        return;
    }
    engine::Node* parent = place->getParent();
    if (engine::Texture2D* cached = engine::TextureCache::getInstance()->getTextureForKey(url)) {
        auto* clip = engine::ClippingNode::create(
            widthOf(engine::Sprite::createWithSpriteFrameName(PHOTO_STENCIL), PHOTO_SIZE));
        // Stencil pixels with an alpha above 0.05 let the photo through, which cuts it to the
        // stencil's shape. Both are scaled by width: a photo of 200 by 300 becomes 86 by 129, and
        // what lies outside the stencil is hidden.
        clip->setAlphaThreshold(0.05f);
        clip->addChild(widthOf(engine::Sprite::createWithTexture(cached), PHOTO_SIZE));
        clip->setName("foto_pemain");
        clip->setPosition(place->getPosition());
        parent->addChild(clip);
        // Added after the clip, so it is drawn over the photo's edge; without the frame the photo
        // stands alone.
        if (engine::Sprite* ring = engine::Sprite::createWithSpriteFrameName(PHOTO_RING)) {
            ring->setPosition(place->getPosition());
            parent->addChild(ring);
        }
        return;
    }
    RemoteSprite* photo = RemoteSprite::createWithURL(
        url, PHOTO_STENCIL, true, [](RemoteSprite*) {}, PHOTO_SIZE, true, false, nullptr, "");
    photo->setName("foto_pemain");
    photo->setPosition(place->getPosition());
    parent->addChild(photo);
}

void UserInfoState::addWinRing(Widget* win, int percent) {
    Widget* ring = win ? screen_kit::lookUp(win, LAYOUT, "userInfo/circle_win/cincin") : nullptr;
    engine::Sprite* fill = engine::Sprite::createWithSpriteFrameName(RING_FRAME);
    if (!ring || !fill) {
        return;
    }
    // The layout's ring becomes the track; an arc in its colour shows the share won.
    fill->setColor(ring->getColor());
    // Only after the arc has taken the old colour; the other way round, arc and track would look
    // the same.
    ring->setColor(RING_TRACK);
    engine::ProgressTimer* arc = engine::ProgressTimer::create(fill);
    arc->setName(WIN_ARC);
    arc->setPosition(ring->getPosition());
    arc->setScaleX(ring->getScaleX());
    arc->setScaleY(ring->getScaleY());
    arc->setPercentage(static_cast<float>(percent));
    // The arc shares the ring's z order but is added later, so it is drawn on top of the track.
    win->addChild(arc, ring->getLocalZOrder());
}

void UserInfoState::addFavourites(Widget* root) {
    if (_favoriteTopics.empty() || !_scrollContent) {
        return;
    }
    Widget* layer = screen_kit::lookUp(root, LAYOUT, "topik_favorit_layer");
    Widget* row = screen_kit::lookUp(layer, LAYOUT, "topik_favorit_layer/promo_topic");
    Widget* sub = screen_kit::lookUp(layer, LAYOUT, "topik_favorit_layer/info_sub_topic");
    TopicPanel* panel = TopicPanel::create();
    // layer is tested first because the call reads its colour. When the set-up fails, no panel
    // joins the list.
    if (!layer || !panel->initPanel(FAVOURITES_TITLE, layer, sub, "", layer->getColor())) {
        return;
    }
    _scrollContent->addChild(panel);
    int index = 0;
    // The map yields the names in sorted order, not in the reply's, and index numbers the rows
    // that way.
    for (const auto& [name, topic] : _favoriteTopics) {
        panel->addSubTopic(name, topic.info, index++, row, topic.icon, topic.xp);
    }
    auto* parameter = engine::ui::LinearLayoutParameter::create();
    parameter->setGravity(engine::ui::LinearLayoutParameter::Gravity::CenterHorizontal);
    parameter->setMargin({0.0f, 10.0f, 0.0f, 10.0f});
    panel->setLayoutParameter(parameter);
    panel->updateContent(false);
}
