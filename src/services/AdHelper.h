#pragma once

#include "platform/plugin/Plugin.h"

#include <rapidjson/document.h>

#include <map>
#include <string>
#include <utility>

// Full-screen ads and analytics events through the platform's plug-ins, and the in-house ads
// announced at login.
class AdHelper {
public:
    static constexpr const char* AD_TYPE_BANNER = "Banner";
    static constexpr const char* AD_TYPE_INTERSTITIAL = "Interstitial";

    static AdHelper* getInstance();

    void initAdmob();
    void initAnalytics();
    void showFullAdmob();
    void logEvent(const std::string& category, const std::string& action, const std::string& label);
    void logScreenView(const std::string& screenName);
    // The login reply's "internalAds": [{"index": "0", "url": "<picture>@<link>"}, ...].
    void parseInternalAds(const rapidjson::Value& value);

    platform::Plugin* _analytics = nullptr;
    platform::AdsPlugin* _ads = nullptr;
    platform::PluginParams _adParams;
    int _adPosition = 0;
    bool _adsEnabled = true;
    std::map<int, std::pair<std::string, std::string>> _internalAds;

private:
    AdHelper() = default;
};
