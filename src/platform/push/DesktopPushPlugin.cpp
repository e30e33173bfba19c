/*
 * Holds one long-lived HTTP event stream on a worker thread and hands its non-empty "message"
 * events to the main thread. run() loops over stream(), which blocks in libcurl until the transfer
 * ends; the bytes go through feedStream() into an SseParser, whose handler calls deliver(). The
 * token and its change flag are shared between the threads under _mutex. Stopping and a new token
 * reach the worker in two ways: the condition variable ends a pause, and StreamContext::ending(),
 * polled from libcurl's callbacks, ends an open transfer.
 */
#include "platform/push/DesktopPushPlugin.h"

#include "engine/base/Log.h"
#include "platform/push/SseParser.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <utility>

namespace platform {

namespace {

// What libcurl's callbacks receive as their user pointer. It lives on the stack of stream(), which
// outlasts the blocking transfer.
struct StreamContext {
    SseParser* parser;
    const std::atomic<bool>* stopping;
    // A stream opened with a token that has since changed ends, to open again with the new one.
    const std::atomic<unsigned>* tokenGeneration;
    unsigned openedWith;

    bool ending() const { return stopping->load() || tokenGeneration->load() != openedWith; }
};

size_t feedStream(char* data, size_t size, size_t count, void* user) {
    auto* context = static_cast<StreamContext*>(user);
    if (context->ending()) {
        return 0;
    }
    if (!context->parser->feed(std::string_view(data, size * count))) {
        // Fewer bytes than given end the transfer; the worker then opens a new stream.
        engine::log("push: dropped the event stream, it sent " + context->parser->overflow());
        return 0;
    }
    return size * count;
}

// libcurl calls this about once a second even when no bytes arrive, so a silent stream also
// notices a stop or a new token. A nonzero result aborts the transfer.
int abortWhenEnding(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const StreamContext*>(user)->ending() ? 1 : 0;
}

} // namespace

DesktopPushPlugin::DesktopPushPlugin(std::string base, PostToMain postToMain,
                                     std::string pendingMessage)
    : _base(std::move(base)), _postToMain(std::move(postToMain)),
      _pendingMessage(std::move(pendingMessage)) {
}

std::string DesktopPushPlugin::makeRegistrationId() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device device("default");
    std::string id;
    for (int word = 0; word < 4; ++word) {
        const std::uint32_t bits = device();
        for (int shift = 28; shift >= 0; shift -= 4) {
            // Takes four bits at a time from the top: a word 0x1A2B3C4D gives "1a2b3c4d". Four
            // words of eight digits make the 32.
            id += kHex[(bits >> shift) & 15];
        }
    }
    return id;
}

DesktopPushPlugin::~DesktopPushPlugin() {
    *_alive = false;
    {
        // Set under the lock so that the change cannot fall between the worker's check of its wait
        // condition and its going to sleep, where the notify would be lost.
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    if (_worker.joinable()) {
        _worker.join();
    }
}

void DesktopPushPlugin::start() {
    // A second call does nothing, since a started worker stays joinable until the destructor joins
    // it.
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
        // Reading leaves the message pending; it goes only with "clearGcmMessage" or when a newer
        // one replaces it.
        return _pendingMessage;
    }
    if (function == "getRegId") {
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
    // Runs on the worker, so it only posts: the pending message, the callback and the foreground
    // flag are touched inside the closure. The weak pointer lets a closure that runs after the
    // destructor return before it uses this.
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

void DesktopPushPlugin::setAccessToken(const std::string& token) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _token = token;
        // The flag cuts the current pause short and is cleared there; the generation only counts
        // up, so an open stream can see that its own token is old.
        _tokenChanged = true;
        ++_tokenGeneration;
    }
    _wake.notify_all();
}

void DesktopPushPlugin::run() {
    auto pause = std::chrono::milliseconds(1000);
    while (!_stopping) {
        const auto opened = std::chrono::steady_clock::now();
        stream();
        // The transfer's result is not looked at; a stream that lasted over 10 s counts as one
        // that worked and sets the pause back to 1 s.
        if (std::chrono::steady_clock::now() - opened > std::chrono::seconds(10)) {
            pause = std::chrono::milliseconds(1000);
        }
        // Wait before the next attempt, waking at once when stopping; a new token starts the
        // pauses again from a short one (the login that binds the id follows it closely).
        std::unique_lock<std::mutex> lock(_mutex);
        // The condition also sees a token set while the stream was still open, before this wait
        // began, and then there is no pause at all.
        _wake.wait_for(lock, pause, [this] { return _stopping.load() || _tokenChanged; });
        if (std::exchange(_tokenChanged, false)) {
            pause = std::chrono::milliseconds(250);
        } else {
            // Without a new token the pauses run 1, 2, 4, 5, 5 s; after one they run 250 ms, 500
            // ms, 1 s and on up to 5 s.
            pause = std::min(pause * 2, std::chrono::milliseconds(5000));
        }
    }
}

void DesktopPushPlugin::stream() {
    CURL* curl = curl_easy_init();
    if (!curl) {
        return;
    }
    // The id is hex digits: nothing to escape.
    const std::string url = _base + "/events?regid=" + _regId;

    // Each stream gets its own parser, so half an event from a dropped stream never joins the next
    // one.
    SseParser parser([this](const std::string& event, const std::string& data) {
        if (event == "message" && !data.empty()) {
            deliver(data);
        }
    });
    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/event-stream");
    unsigned generation = 0;
    {
        // Token and generation are read under one lock, so the number belongs to the token sent.
        // Read apart, a change between them could leave a stream open with the old token.
        std::lock_guard<std::mutex> lock(_mutex);
        generation = _tokenGeneration.load();
        if (!_token.empty()) {
            headers = curl_slist_append(headers, ("Authorization: Bearer " + _token).c_str());
        }
    }
    StreamContext context{&parser, &_stopping, &_tokenGeneration, generation};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // A refusal (before the login has bound the id) is no stream to read.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, feedStream);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
    // libcurl calls the progress function only when this is 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenEnding);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &context);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
    // The server sends a comment line at least every 15 s; silence beyond 45 s is a dead stream.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 45L);
    // Keeps libcurl from using signals for its timeouts, which does not suit a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_perform(curl);
    // libcurl does not copy the header list, so it is freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

} // namespace platform
