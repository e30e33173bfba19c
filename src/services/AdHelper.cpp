#include "services/AdHelper.h"

#include "core/Tools.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/plugin/PluginManager.h"

namespace {

platform::Plugin* load(const char* name) {
    platform::PluginManager* plugins = platform::services().plugins;
    return plugins ? plugins->loadPlugin(name) : nullptr;
}

std::string stringMember(const rapidjson::Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsString()) {
        return "";
    }
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

} // namespace

AdHelper* AdHelper::getInstance() {
    static AdHelper instance;
    return &instance;
}

void AdHelper::initAdmob() {
    _ads = dynamic_cast<platform::AdsPlugin*>(load("AdsAdmob"));
    if (_ads) {
        _ads->configDeveloperInfo({{"AdmobID", platform::Settings::current().adUnitId}});
        _ads->setDebugMode(true);
    }
    _adParams = {{"AdmobType", "2"}};
    _adPosition = 0;
}

void AdHelper::initAnalytics() {
    _analytics = load("AnalyticsGoogle");
}

void AdHelper::showFullAdmob() {
    if (_adsEnabled && _ads) {
        _ads->showAds(_adParams, _adPosition);
    }
}

void AdHelper::logEvent(const std::string& category, const std::string& action,
                        const std::string& label) {
    if (_analytics) {
        _analytics->callFuncWithParam("logEventWithAction", {action, label, category});
    }
}

void AdHelper::logScreenView(const std::string& screenName) {
    if (_analytics) {
        _analytics->callFuncWithParam("logScreenView", {screenName});
    }
}

void AdHelper::parseInternalAds(const rapidjson::Value& value) {
    if (!value.IsArray()) {
        return;
    }
    Tools* tools = Tools::getInstance();
    for (const auto& item : value.GetArray()) {
        if (!item.IsObject()) {
            continue;
        }
        int index = 0;
        if (!tools->String2Int(stringMember(item, "index"), index)) {
            index = 0;
        }
        const std::vector<std::string> pieces = tools->split(stringMember(item, "url"), '@');
        if (pieces.size() < 2) {
            continue;
        }
        _internalAds[index] = {pieces[0], pieces[1]};
    }
}
