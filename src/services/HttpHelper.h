#pragma once

#include "platform/net/http/HttpRequest.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Node;
}

// Every game-server request goes through here: the JSON envelope and nonce, the owner screen that
// cancels what it still waits for, the per-URL callbacks, retries and the no-connection screen.
//
// What a reply is:
//   - A whole 2xx or 4xx reply is an answer: the body (up to its first NUL) goes to the
//     callback and its "nonce" is learned. A 4xx is the server refusing the request; the
//     callback tells it apart with readAnswer or isRefusal and takes its refusal path.
//   - A 403 whose "error" is NONCE_REFUSAL, code -1 (no connection), every other status and a
//     reply cut short are failures: retried after RETRY_WAITS (the retry carries a nonce from the
//     latest source), then the request is kept as given up and the no-connection screen is
//     pushed (one at a time); the callback is called only if retryGivenUp sends it again and it
//     is answered then.
class HttpHelper {
public:
    using Callback = std::function<void(const std::string& body)>;

    // A request with its own retry count.
    struct Request : platform::HttpRequest {
        int retryCount = 0;
    };
    using RequestPtr = std::shared_ptr<Request>;

    static constexpr const char* CHECK_CONNECTION_SUCCESS = "success";
    static constexpr const char* CHECK_CONNECTION_FAILED = "failed";
    static constexpr const char* JSON_HEADER = "Content-Type: application/json; charset=utf-8";
    // The game server's "error" when the nonce of a request is missing or stale.
    static constexpr const char* NONCE_REFUSAL = "nonce is missing or stale";
    // Seconds before the second, third and fourth attempt: a restarting server gets time to come
    // back.
    static constexpr float RETRY_WAITS[] = {0.5f, 1.0f, 2.0f};

    static HttpHelper* getInstance();

    RequestPtr addRequest(const std::string& url, platform::HttpMethod method, engine::Node* owner,
                          Callback callback, bool nonce);
    void onHttpCallback(platform::HttpRequest& request, platform::HttpResponse& response);
    void retryDownload(const RequestPtr& request);
    static std::uint32_t generateNonce(const std::string& text, std::uint32_t seed);
    void deleteRequest(const RequestPtr& request, engine::Node* owner);
    void deleteAllRequestsForObject(engine::Node* owner);
    void deleteMapsKeyByUrl(const std::string& url);
    bool isOwnerHasRequest(const RequestPtr& request, engine::Node* owner) const;
    void destroy();
    void setConnectTimeout(int seconds);
    void setReadTimeout(int seconds);
    void setDefaultTimeout();
    void checkConnection(std::function<void(const std::string&)> callback);
    void showNoConnectionScreen();
    // Sends every given-up request whose owner still waits for it again, with its retries
    // afresh; false when there was none.
    bool retryGivenUp();
    // The no-connection screen has gone: the next failure shows it again.
    void noConnectionScreenGone() { _noConnectionShown = false; }

    // The value as one path segment of a request URL.
    static std::string pathValue(const std::string& value);

    // Reads a reply for its callback: true when the body is a JSON object without "error" that
    // holds every required member, which doc then holds. Anything else is a refusal.
    [[nodiscard]] static bool readAnswer(const std::string& body, rapidjson::Document& doc,
                                         std::initializer_list<const char*> required = {});
    // Whether the body is a refusal, for a callback that needs nothing more from it.
    [[nodiscard]] static bool isRefusal(const std::string& body,
                                        std::initializer_list<const char*> required = {});

    int _maxRetry = 3;
    std::map<engine::Node*, std::vector<RequestPtr>> _requestsByOwner;
    std::map<std::string, RequestPtr> _requestByUrl;
    std::map<std::string, Callback> _callbackByUrl;
    std::map<std::string, engine::Node*> _ownerByUrl;
    std::string _nonceSource;
    std::vector<RequestPtr> _givenUp;
    bool _noConnectionShown = false;

private:
    HttpHelper() = default;
    RequestPtr makeRequest(const std::string& url, platform::HttpMethod method, bool nonce);
    void send(const RequestPtr& request);
    void cancel(const RequestPtr& request);
    RequestPtr find(const platform::HttpRequest& request) const;
    // Drops the URL's callback and owner when they are this request's.
    void forget(const RequestPtr& request);
    // Sends the request again after its wait, or shows the no-connection screen when its
    // retries are used up.
    void retryLater(const RequestPtr& request);
};
