#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

using PluginParams = std::map<std::string, std::string>;

// A named service of the host platform, called by function name with text parameters.
class Plugin {
public:
    virtual ~Plugin() = default;

    virtual std::string callStringFuncWithParam(const std::string& function,
                                                const std::vector<std::string>& params) = 0;
    virtual void callFuncWithParam(const std::string& function,
                                   const std::vector<std::string>& params) = 0;
    virtual void configDeveloperInfo(const PluginParams& info) = 0;
    virtual void setDebugMode(bool debug) = 0;
};

// A plug-in that shows full-screen or banner ads.
class AdsPlugin : public Plugin {
public:
    virtual void showAds(const PluginParams& params, int position) = 0;
    virtual void hideAds(const PluginParams& params) = 0;
};

// The push plug-in ("PushNotification"). A message pushed while the game runs goes to the native
// callback on the main thread.
class PushPlugin : public Plugin {
public:
    using NativeCallback = std::function<void(const std::string& message)>;

    virtual void setNativeCallback(NativeCallback callback) = 0;
};

} // namespace platform
