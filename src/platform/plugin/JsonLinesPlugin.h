#pragma once

#include "platform/plugin/Plugin.h"

#include <mutex>
#include <string>

namespace platform {

// The desktop stand-in for the ads and analytics services: every call is appended as one JSON
// object per line to a file, e.g.
//   {"time_ms":1766480000000,"plugin":"AdsAdmob","call":"showAds","params":{"AdmobType":"2"},"position":0}
class JsonLinesPlugin : public AdsPlugin {
public:
    JsonLinesPlugin(std::string name, std::string path);

    std::string callStringFuncWithParam(const std::string& function,
                                        const std::vector<std::string>& params) override;
    void callFuncWithParam(const std::string& function,
                           const std::vector<std::string>& params) override;
    void configDeveloperInfo(const PluginParams& info) override;
    void setDebugMode(bool debug) override;
    void showAds(const PluginParams& params, int position) override;
    void hideAds(const PluginParams& params) override;

    const std::string& path() const { return _path; }

private:
    struct Record;
    void write(const Record& record);

    std::string _name;
    std::string _path;
    std::mutex _mutex;
};

} // namespace platform
