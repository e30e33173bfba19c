#include "platform/push/DesktopPushPlugin.h"

#include "engine/base/JsonRead.h"
#include "platform/push/SseParser.h"

#include <curl/curl.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace platform {

namespace {

size_t appendBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct StreamContext {
    SseParser* parser;
    const std::atomic<bool>* stopping;
};

size_t feedStream(char* data, size_t size, size_t count, void* user) {
    auto* context = static_cast<StreamContext*>(user);
    if (context->stopping->load()) {
        return 0;
    }
    context->parser->feed(std::string_view(data, size * count));
    return size * count;
}

int abortWhenStopping(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

} // namespace

DesktopPushPlugin::DesktopPushPlugin(std::string base, PostToMain postToMain,
                                     std::string pendingMessage)
    : _base(std::move(base)), _postToMain(std::move(postToMain)),
      _pendingMessage(std::move(pendingMessage)) {
}

DesktopPushPlugin::~DesktopPushPlugin() {
    *_alive = false;
    _stopping = true;
    _registered.notify_all();
    if (_worker.joinable()) {
        _worker.join();
    }
}

void DesktopPushPlugin::start() {
    if (!_worker.joinable()) {
        _worker = std::thread([this] { run(); });
    }
}

void DesktopPushPlugin::setNativeCallback(NativeCallback callback) {
    _nativeCallback = std::move(callback);
}

void DesktopPushPlugin::setForeground(bool foreground) {
    _foreground = foreground;
}

std::string DesktopPushPlugin::callStringFuncWithParam(const std::string& function,
                                                       const std::vector<std::string>&) {
    if (function == "getGcmMessage") {
        return _pendingMessage;
    }
    if (function == "getRegId") {
        std::unique_lock<std::mutex> lock(_mutex);
        if (_worker.joinable()) {
            _registered.wait_for(lock, std::chrono::milliseconds(REGISTER_WAIT_MS),
                                 [this] { return !_regId.empty() || _stopping.load(); });
        }
        return _regId;
    }
    return "";
}

void DesktopPushPlugin::callFuncWithParam(const std::string& function,
                                          const std::vector<std::string>&) {
    if (function == "clearGcmMessage") {
        _pendingMessage.clear();
    }
}

void DesktopPushPlugin::deliver(const std::string& message) {
    _postToMain([this, alive = std::weak_ptr<bool>(_alive), message] {
        if (alive.expired()) {
            return;
        }
        _pendingMessage = message;
        if (_foreground && _nativeCallback) {
            _nativeCallback(message);
        }
    });
}

void DesktopPushPlugin::run() {
    auto pause = std::chrono::milliseconds(1000);
    while (!_stopping) {
        const bool haveId = [this] {
            std::lock_guard<std::mutex> lock(_mutex);
            return !_regId.empty();
        }();
        if (haveId || registerOnce()) {
            const auto opened = std::chrono::steady_clock::now();
            stream();
            if (std::chrono::steady_clock::now() - opened > std::chrono::seconds(10)) {
                pause = std::chrono::milliseconds(1000);
            }
        }
        // Wait before the next attempt, waking at once when stopping.
        std::unique_lock<std::mutex> lock(_mutex);
        _registered.wait_for(lock, pause, [this] { return _stopping.load(); });
        pause = std::min(pause * 2, std::chrono::milliseconds(5000));
    }
}

bool DesktopPushPlugin::registerOnce() {
    CURL* curl = curl_easy_init();
    if (!curl) {
        return false;
    }
    std::string body;
    const std::string url = _base + "/register";
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK || status != 200) {
        return false;
    }
    rapidjson::Document doc;
    engine::json::parse(doc, body, "push registration reply");
    if (!doc.IsObject() || !doc.HasMember("regid") || !doc["regid"].IsString() ||
        doc["regid"].GetStringLength() == 0) {
        std::fprintf(stderr, "[push] the push server's registration reply has no \"regid\"\n");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _regId = doc["regid"].GetString();
    }
    _registered.notify_all();
    return true;
}

void DesktopPushPlugin::stream() {
    CURL* curl = curl_easy_init();
    if (!curl) {
        return;
    }
    std::string regId;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        regId = _regId;
    }
    char* escaped = curl_easy_escape(curl, regId.c_str(), static_cast<int>(regId.size()));
    const std::string url = _base + "/events?regid=" + (escaped ? escaped : "");
    curl_free(escaped);

    SseParser parser([this](const std::string& event, const std::string& data) {
        if (event == "message" && !data.empty()) {
            deliver(data);
        }
    });
    StreamContext context{&parser, &_stopping};
    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/event-stream");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, feedStream);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenStopping);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &_stopping);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
    // The server sends a comment line at least every 15 s; silence beyond 45 s is a dead stream.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 45L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // An unknown registration (the server restarted): register again.
    if (status == 404 || status == 410) {
        std::lock_guard<std::mutex> lock(_mutex);
        _regId.clear();
    }
}

} // namespace platform
