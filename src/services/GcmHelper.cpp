#include "services/GcmHelper.h"

#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/plugin/PluginManager.h"

#include <rapidjson/document.h>

namespace {

platform::Plugin* pushPlugin() {
    platform::PluginManager* plugins = platform::services().plugins;
    return plugins ? plugins->loadPlugin("PushNotification") : nullptr;
}

std::string stringMember(const rapidjson::Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsString()) {
        return "";
    }
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

} // namespace

GcmHelper* GcmHelper::getInstance() {
    static GcmHelper instance;
    return &instance;
}

std::string GcmHelper::getGcmData() {
    platform::Plugin* plugin = pushPlugin();
    _message = plugin ? plugin->callStringFuncWithParam("getGcmMessage", {}) : "";
    return _message;
}

void GcmHelper::clearGcmData() {
    _message.clear();
    if (platform::Plugin* plugin = pushPlugin()) {
        plugin->callFuncWithParam("clearGcmMessage", {});
    }
}

std::string GcmHelper::getRegistrationId() {
    platform::Plugin* plugin = pushPlugin();
    return plugin ? plugin->callStringFuncWithParam("getRegId", {}) : "";
}

bool GcmHelper::readChallenge(const std::string& message) {
    rapidjson::Document doc;
    doc.Parse(message.c_str(), message.size());
    if (!doc.IsObject() || stringMember(doc, "action") != "challenge") {
        return false;
    }
    _pushGameId = stringMember(doc, "game_id");
    _pushUserName = stringMember(doc, "user_name");
    _pushOpponentId = stringMember(doc, "userIdLawan");
    _pushTopicName = stringMember(doc, "topicName");
    _pushOpponentPangkat = stringMember(doc, "pangkatLawan");
    _pushGameMode = 2;
    return true;
}

bool GcmHelper::checkGcm() {
    const std::string message = getGcmData();
    if (message.empty()) {
        return false;
    }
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
        engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(NOTIF_GOT_GCM);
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
    return base + ":" + platform::Settings::current().pushPort + path;
}

void nativeGcmCallback(const std::string& message) {
    GcmHelper::getInstance()->onNotificationReceived(message);
}
