/*
 * Holds the process-wide game state and derives from it what screens ask for: addresses, icon and
 * picture paths, player names and a snapshot of the running scene. init() copies hosts and
 * defaults out of the platform settings; getServerAddress and getIconPath build on those fields,
 * so it has to run before them. Player data is kept as user and opponent, and _isSideA decides
 * which of the two is side "a". Icon lookups only report what a file or the texture cache already
 * has; they start no download.
 */
#include "core/World.h"

#include "core/SafeName.h"
#include "core/Tools.h"
#include "engine/2d/RenderTexture.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/texture/SpriteFrameCache.h"
#include "engine/texture/TextureCache.h"
#include "platform/Settings.h"

#include <cmath>

// Built on the first call and kept until the process exits. Construction does not run init(), so
// until then the fields hold just the defaults given in the class.
World* World::getInstance() {
    static World instance;
    return &instance;
}

void World::init() {
    const platform::Settings& settings = platform::Settings::current();
    _localServerAddress = "http://" + settings.localServerAddress;
    _lanServerAddress = "http://" + settings.lanServerAddress;
    // No port here: getServerAddress() adds it on each call.
    _serverAddress = "http://" + settings.gameServerHost;
    _iconFolder = "icon_topic/";
    _iconServerPath = "http://" + settings.contentServerHost + "/brenvia/icon_topic/";
    _iconLocalPath = engine::FileUtils::getInstance()->getWritablePath() + "icon_topic/";
    // Every screen and UI part draws frames of the UI atlas, with or without a layout file.
    if (!engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(UI_ATLAS)) {
        engine::logError(std::string("world: the UI atlas ") + UI_ATLAS + " cannot be loaded");
    }
    // Without a display yet the layout scale keeps its value rather than becoming 0.
    if (const float visibleWidth = engine::Director::getInstance()->getVisibleSize().width;
        visibleWidth > 0.0f) {
        // The layout is measured against a width of 480: a visible width of 720 gives 1.5.
        _scaleFactor = visibleWidth / 480.0f;
    }
    _fontBaseSize = 42.0f;
    _endBonus = 35;
    _winBonus = 90;
    _localMode = false;
    _loadProfilePhotos = true;
    _loadCoverPhotos = true;
    _userName = _userNameShort = "Player A";
    _opponentName = _opponentNameShort = "Player B";
    _userLocation = "Indonesia";
    _opponentLocation = "Indonesia";
}

// Nothing is put between port and path, so the path brings its own leading slash: port 8080 and
// "/menu" end the address in ":8080/menu".
std::string World::getServerAddress(const std::string& path) const {
    return _serverAddress + ":" + platform::Settings::current().gameServerPort + path;
}

// Both results end in a slash because a picture name is appended directly, as clearQuestions()
// does to rebuild texture-cache keys.
std::string World::getImagePath() const {
    if (_localMode) {
        return "gambar_soal/";
    }
    return "http://" + platform::Settings::current().contentServerHost + "/brenvia/gambar_soal/";
}

std::string World::getIconPath(const std::string& iconName) const {
    if (iconName.empty()) {
        return "";
    }
    // Checked before the name is joined to a folder or an address, so a name with path parts
    // reaches neither the file lookup nor the cache.
    if (!safename::isFileName(iconName)) {
        engine::log("topic icon: refused a name that is not a plain file name");
        return "";
    }
    engine::TextureCache* textures = engine::TextureCache::getInstance();
    const std::string relative = _iconFolder + iconName;
    // A cached texture counts even when no file exists, since drawing by this key then needs no
    // file.
    if (engine::FileUtils::getInstance()->isFileExist(relative) ||
        textures->getTextureForKey(relative)) {
        return relative;
    }
    const std::string url = _iconServerPath + iconName;
    return textures->getTextureForKey(url) ? url : "";
}

engine::Sprite* World::captureCurrentScene(bool) {
    const engine::Size window = engine::Director::getInstance()->getWinSize();
    // Rounded up so that a fractional window size is still covered: a width of 480.5 gives a
    // target 481 wide.
    engine::RenderTexture* target = engine::RenderTexture::create(
        static_cast<int>(std::ceil(window.width)), static_cast<int>(std::ceil(window.height)));
    if (!target) {
        // Returns before any state changes, so the snapshot kept earlier stays in _capturedScene.
        return nullptr;
    }
    target->begin();
    target->drawRunningScene();
    target->end();
    engine::Sprite* sprite = engine::Sprite::createWithTexture(target->getTexture());
    const engine::Size size = sprite->getContentSize();
    // Half the size on each axis puts the sprite's centre there: a 480 x 800 snapshot sits at
    // (240, 400) and spans the window from the origin.
    sprite->setPosition(size.width * 0.5f, size.height * 0.5f);
    // Render targets keep their rows top first like every texture, so the snapshot shows
    // upright without a vertical flip.
    sprite->retain();
    // Drops the reference held on the previous snapshot before the pointer is overwritten;
    // afterwards nothing here could release it.
    clearCapturedSceneTexture(true);
    _capturedScene = sprite;
    return sprite;
}

// With release false, the reference taken in captureCurrentScene() stays counted, and whoever
// fetched the pointer has to release it.
void World::clearCapturedSceneTexture(bool release) {
    if (release && _capturedScene) {
        _capturedScene->release();
    }
    _capturedScene = nullptr;
}

std::string World::getPlayerSide() const {
    return _isSideA ? "a" : "b";
}

std::string World::getOpponentSide() const {
    return _isSideA ? "b" : "a";
}

// Maps titles given by side onto user and opponent, so _isSideA must be set first. An empty title
// or "-" leaves the stored one alone: with _isSideA false, ("Gold", "-") sets _opponentPangkat to
// "Gold" and keeps _userPangkat.
void World::setPangkat(const std::string& sideA, const std::string& sideB) {
    auto taken = [](const std::string& title) {
        return !title.empty() && title != "-";
    };
    if (taken(sideA)) {
        (_isSideA ? _userPangkat : _opponentPangkat) = sideA;
    }
    if (taken(sideB)) {
        (_isSideA ? _opponentPangkat : _userPangkat) = sideB;
    }
}

// "Ann" and "Lee" give the full name "Ann Lee" and the short name "Ann L."; without a last name
// both are the first name, with no trailing space.
void World::setUserName(const std::string& firstName, const std::string& lastName) {
    if (lastName.empty()) {
        _userName = _userNameShort = firstName;
        return;
    }
    _userName = firstName + " " + lastName;
    _userNameShort = shortenUserName(firstName, lastName);
}

void World::setUserNameOpponent(const std::string& firstName, const std::string& lastName) {
    if (lastName.empty()) {
        _opponentName = _opponentNameShort = firstName;
        return;
    }
    _opponentName = firstName + " " + lastName;
    _opponentNameShort = shortenUserName(firstName, lastName);
}

std::string World::shortenUserName(const std::string& firstName,
                                   const std::string& lastName) const {
    // Without a last name there is no initial to add.
    if (lastName.empty()) {
        return firstName;
    }
    return firstName + " " + lastName.front() + ".";
}

// Only the first and last words count: "Ann Mary Lee" becomes "Ann L.".
std::string World::shortenUserName(const std::string& fullName) const {
    const std::vector<std::string> words = Tools::getInstance()->split(fullName, ' ');
    if (words.empty()) {
        return "";
    }
    if (words.size() == 1) {
        return words.front();
    }
    return shortenUserName(words.front(), words.back());
}

std::map<std::string, std::string> World::friendJsonToMap(const rapidjson::Value& user) const {
    const std::string picture = engine::json::text(user, {"picture", "data", "url"});
    // The address is kept as received: the HTTP client verifies TLS, and the same text is the
    // texture-cache key everywhere.
    return {{"picture", picture},
            {"id", engine::json::text(user, {"id"})},
            {"name", shortenUserName(engine::json::text(user, {"name"}))}};
}

// Merges into _subInfo without clearing it: a name already present gets the new info, and of
// duplicates in the array the last one wins.
void World::parseSubInfoData(const rapidjson::Value& array) {
    if (!array.IsArray()) {
        return;
    }
    for (const auto& item : array.GetArray()) {
        // The member test has to come before item["name"], because rapidjson asserts when
        // operator[] is given a missing member.
        if (!item.IsObject() || !item.HasMember("name") || !item["name"].IsString()) {
            continue;
        }
        _subInfo[engine::json::text(item, {"name"})] = engine::json::text(item, {"info"});
    }
}

std::string World::getSubInfoData(const std::string& name) {
    // operator[] stores an empty entry for an unknown name, which is why this getter is not const.
    return _subInfo[name];
}

void World::addTopicXp(const std::string& topic, unsigned xp) {
    // Replaces the stored value rather than summing: 50 followed by 80 leaves 80.
    _topicXp[topic] = xp;
}

unsigned World::getTopicXp(const std::string& topic) const {
    auto it = _topicXp.find(topic);
    return it == _topicXp.end() ? 0 : it->second;
}
