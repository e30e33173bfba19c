/*
 * Records plugin calls as text so that tests can compare them with plain strings. Each method
 * turns its arguments into a list of strings, and record() joins that list to the function name
 * with bars.
 */
#pragma once

#include "platform/plugin/Plugin.h"

#include <string>
#include <vector>

// Remembers every call as one line of text: "<call>|<arg>|<arg>...".
class RecordingPlugin : public platform::AdsPlugin {
public:
    std::vector<std::string> calls;
    // Returned for every string call, whichever function is named.
    std::string answer;

    std::string callStringFuncWithParam(const std::string& function,
                                        const std::vector<std::string>& params) override {
        record(function, params);
        return answer;
    }
    void callFuncWithParam(const std::string& function,
                           const std::vector<std::string>& params) override {
        record(function, params);
    }
    void configDeveloperInfo(const platform::PluginParams& info) override {
        record("configDeveloperInfo", flatten(info));
    }
    void setDebugMode(bool debug) override { record("setDebugMode", {debug ? "true" : "false"}); }
    void showAds(const platform::PluginParams& params, int position) override {
        auto args = flatten(params);
        // The position follows the parameters: one pair id=x at position 2 gives "showAds|id=x|2".
        args.push_back(std::to_string(position));
        record("showAds", args);
    }
    void hideAds(const platform::PluginParams& params) override {
        record("hideAds", flatten(params));
    }

private:
    static std::vector<std::string> flatten(const platform::PluginParams& params) {
        std::vector<std::string> out;
        for (const auto& [key, value] : params) {
            out.push_back(key + "=" + value);
        }
        return out;
    }
    void record(const std::string& function, const std::vector<std::string>& args) {
        // Without arguments the line is just the name, with no bar. Bars inside an argument are
        // not escaped.
        std::string line = function;
        for (const auto& arg : args) {
            line += "|" + arg;
        }
        calls.push_back(line);
    }
};
