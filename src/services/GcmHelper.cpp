/*
 * Reads push messages in two ways: checkGcm fetches a pending one from the plug-in, and
 * nativeGcmCallback hands over one that arrives while the game runs. A challenge is kept in the
 * _push fields until setGameplayDataFromGcmData copies it into World, and the running-game path
 * also announces it with an event. In both ways a message that is not empty is cleared once it has
 * been read.
 */
#include "services/GcmHelper.h"

#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/plugin/Plugin.h"

#include <rapidjson/document.h>

GcmHelper* GcmHelper::getInstance() {
    static GcmHelper instance;
    return &instance;
}

std::string GcmHelper::getGcmData() {
    platform::Plugin* plugin = platform::loadPlugin("PushNotification");
    // Each call asks the plug-in again and overwrites _message, with an empty string when there is
    // no plug-in.
    _message = plugin ? plugin->callStringFuncWithParam("getGcmMessage", {}) : "";
    return _message;
}

void GcmHelper::clearGcmData() {
    _message.clear();
    // The plug-in's copy has to go too, because getGcmData refills _message from it.
    if (platform::Plugin* plugin = platform::loadPlugin("PushNotification")) {
        plugin->callFuncWithParam("clearGcmMessage", {});
    }
}

std::string GcmHelper::getRegistrationId() {
    platform::Plugin* plugin = platform::loadPlugin("PushNotification");
    return plugin ? plugin->callStringFuncWithParam("getRegId", {}) : "";
}

bool GcmHelper::readChallenge(const std::string& message) {
    rapidjson::Document doc;
    engine::json::parse(doc, message, "push message");
    // Tested before any field is written, so a message of another kind leaves an earlier challenge
    // as it was.
    if (!doc.IsObject() || engine::json::text(doc, {"action"}) != "challenge") {
        return false;
    }
    _pushGameId = engine::json::text(doc, {"game_id"});
    _pushUserName = engine::json::text(doc, {"user_name"});
    _pushOpponentId = engine::json::text(doc, {"userIdLawan"});
    _pushTopicName = engine::json::text(doc, {"topicName"});
    _pushOpponentPangkat = engine::json::text(doc, {"pangkatLawan"});
    _pushGameMode = 2;
    return true;
}

bool GcmHelper::isGameUpdate(const std::string& message) {
    rapidjson::Document doc;
    // Parsed quietly because onNotificationReceived has already run readChallenge on the same
    // text.
    if (!engine::json::parseQuietly(doc, message) || !doc.IsObject()) {
        return false;
    }
    const std::string action = engine::json::text(doc, {"action"});
    return action == "turn" || action == "result";
}

bool GcmHelper::checkGcm() {
    const std::string message = getGcmData();
    if (message.empty()) {
        return false;
    }
    // Clearing empties the message but not the _push fields, so the challenge outlives it. A
    // pending message of another kind is cleared too and gives false.
    const bool stored = readChallenge(message);
    clearGcmData();
    return stored;
}

void GcmHelper::onNotificationReceived(const std::string& message) {
    if (message.empty()) {
        return;
    }
    _message = message;
    if (readChallenge(message)) {
        // The fields are filled before the event goes out, so a listener can call
        // setGameplayDataFromGcmData at once.
        engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(NOTIF_GOT_GCM);
    } else if (isGameUpdate(message)) {
        World::getInstance()->_mainMenuData.clear();
        engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(
            NOTIF_GAME_UPDATE);
    }
    clearGcmData();
}

engine::EventListenerCustom*
GcmHelper::addGcmListener(std::function<void(engine::EventCustom*)> callback) {
    return engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        NOTIF_GOT_GCM, std::move(callback));
}

void GcmHelper::deleteListener(engine::EventListenerCustom* listener) {
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
}

std::string GcmHelper::getGcmServerPath(const std::string& path) const {
    World* world = World::getInstance();
    const std::string& base =
        world->_localMode ? world->_localServerAddress : world->_serverAddress;
    // Nothing is inserted between port and path, so the path must bring its own leading slash.
    return base + ":" + platform::Settings::current().pushPort + path;
}

bool GcmHelper::connectNativeCallback() {
    // The cast also fails for a plug-in of that name that is not a PushPlugin.
    auto* push = dynamic_cast<platform::PushPlugin*>(platform::loadPlugin("PushNotification"));
    if (!push) {
        engine::log("push: no \"PushNotification\" plug-in; challenges arrive only at login");
        return false;
    }
    push->setNativeCallback(nativeGcmCallback);
    return true;
}

void nativeGcmCallback(const std::string& message) {
    GcmHelper::getInstance()->onNotificationReceived(message);
}

void GcmHelper::setGameplayDataFromGcmData() const {
    World* world = World::getInstance();
    world->_gameId = _pushGameId;
    world->_topicName = _pushTopicName;
    world->_opponentNameShort = _pushUserName;
    world->_opponentId = _pushOpponentId;
    // An empty value leaves the one World already has; the other fields are overwritten even when
    // empty.
    if (!_pushOpponentPangkat.empty()) {
        world->_opponentPangkat = _pushOpponentPangkat;
    }
    world->_gameMode = _pushGameMode;
}
