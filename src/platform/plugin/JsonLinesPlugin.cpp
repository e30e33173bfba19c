/*
 * Logs plugin calls to a file instead of carrying them out. Each public call wraps its arguments
 * in a Record and hands it to write(), which serialises it and appends one line. The mutex guards
 * the appending, so calls from several threads don't mix their lines.
 */
#include "platform/plugin/JsonLinesPlugin.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace platform {

// A null pointer leaves its key out of the line. The pointers are borrowed, so what they point to
// must outlive the write() call.
struct JsonLinesPlugin::Record {
    const char* call;
    const std::vector<std::string>* args = nullptr;
    const PluginParams* params = nullptr;
    const int* position = nullptr;
    const bool* flag = nullptr;
};

JsonLinesPlugin::JsonLinesPlugin(std::string name, std::string path)
    : _name(std::move(name)), _path(std::move(path)) {
}

void JsonLinesPlugin::write(const Record& record) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    w.StartObject();
    w.Key("time_ms");
    w.Int64(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    w.Key("plugin");
    w.String(_name.c_str(), static_cast<rapidjson::SizeType>(_name.size()));
    w.Key("call");
    w.String(record.call);
    if (record.args) {
        w.Key("args");
        w.StartArray();
        for (const auto& arg : *record.args) {
            w.String(arg.c_str(), static_cast<rapidjson::SizeType>(arg.size()));
        }
        w.EndArray();
    }
    if (record.params) {
        w.Key("params");
        w.StartObject();
        for (const auto& [key, value] : *record.params) {
            w.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
            w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
        }
        w.EndObject();
    }
    if (record.position) {
        w.Key("position");
        w.Int(*record.position);
    }
    if (record.flag) {
        w.Key("debug");
        w.Bool(*record.flag);
    }
    w.EndObject();

    // The JSON is built before locking, so under concurrent calls the lines need not be in time_ms
    // order.
    std::lock_guard<std::mutex> lock(_mutex);
    // Opened anew for each record and closed on return. Binary mode keeps the line end a bare '\n'
    // on Windows too.
    std::ofstream out(_path, std::ios::app | std::ios::binary);
    // The writer escapes control characters, so a line break inside an argument can't split the
    // record.
    out << buffer.GetString() << '\n';
    // A file that can't be opened also ends here; the record is lost and the caller isn't told.
    if (!out) {
        std::fprintf(stderr, "[plugin] %s: cannot append to its call log\n", _name.c_str());
    }
}

std::string JsonLinesPlugin::callStringFuncWithParam(const std::string& function,
                                                     const std::vector<std::string>& params) {
    write({function.c_str(), &params});
    // There is no service to answer, so the result is empty whatever the function.
    return "";
}

void JsonLinesPlugin::callFuncWithParam(const std::string& function,
                                        const std::vector<std::string>& params) {
    write({function.c_str(), &params});
}

void JsonLinesPlugin::configDeveloperInfo(const PluginParams& info) {
    write({"configDeveloperInfo", nullptr, &info});
}

void JsonLinesPlugin::setDebugMode(bool debug) {
    // Passing the address lets false be logged as "debug":false, distinct from a call without a
    // flag.
    write({"setDebugMode", nullptr, nullptr, nullptr, &debug});
}

void JsonLinesPlugin::showAds(const PluginParams& params, int position) {
    // By the same means, position 0 is still written.
    write({"showAds", nullptr, &params, &position});
}

void JsonLinesPlugin::hideAds(const PluginParams& params) {
    write({"hideAds", nullptr, &params});
}

} // namespace platform
