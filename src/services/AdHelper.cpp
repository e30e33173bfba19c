/*
 * Reaches the ad and analytics plug-ins through pointers that stay null until the matching init
 * call finds its plug-in; until then, showing an ad or logging does nothing. Apart from that, it
 * turns the login reply's ad list into picture and link pairs keyed by index.
 */
#include "services/AdHelper.h"

#include "core/Tools.h"
#include "engine/base/JsonRead.h"
#include "platform/Services.h"
#include "platform/Settings.h"

AdHelper* AdHelper::getInstance() {
    static AdHelper instance;
    return &instance;
}

void AdHelper::initAdmob() {
    // The cast also gives null when the loaded plug-in is not an AdsPlugin.
    _ads = dynamic_cast<platform::AdsPlugin*>(platform::loadPlugin("AdsAdmob"));
    if (_ads) {
        _ads->configDeveloperInfo({{"AdmobID", platform::Settings::current().adUnitId}});
        _ads->setDebugMode(true);
    }
    _adParams = {{"AdmobType", "2"}};
    _adPosition = 0;
}

void AdHelper::initAnalytics() {
    _analytics = platform::loadPlugin("AnalyticsGoogle");
}

void AdHelper::showFullAdmob() {
    if (_adsEnabled && _ads) {
        _ads->showAds(_adParams, _adPosition);
    }
}

void AdHelper::logEvent(const std::string& category, const std::string& action,
                        const std::string& label) {
    if (_analytics) {
        // The plug-in call takes action, label, category, which is not the order of this method's
        // own arguments.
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
        // Entries whose index does not convert share key 0, where the last one wins.
        if (!tools->String2Int(engine::json::text(item, {"index"}), index)) {
            index = 0;
        }
        const std::vector<std::string> pieces =
            tools->split(engine::json::text(item, {"url"}), '@');
        if (pieces.size() < 2) {
            continue;
        }
        _internalAds[index] = {pieces[0], pieces[1]};
    }
}
