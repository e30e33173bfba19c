#pragma once

#include "platform/net/http/HttpRequest.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Node;
}

// Every game-server request goes through here: the JSON envelope and nonce, the owner screen that
// cancels what it still waits for, the per-URL callbacks, retries and the no-connection screen.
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

    // The value as one path segment of a request URL.
    static std::string pathValue(const std::string& value);

    int _maxRetry = 3;
    std::map<engine::Node*, std::vector<RequestPtr>> _requestsByOwner;
    std::map<std::string, RequestPtr> _requestByUrl;
    std::map<std::string, Callback> _callbackByUrl;
    std::map<std::string, engine::Node*> _ownerByUrl;
    std::string _nonceSource;

private:
    HttpHelper() = default;
    RequestPtr makeRequest(const std::string& url, platform::HttpMethod method, bool nonce);
    void send(const RequestPtr& request);
    void cancel(const RequestPtr& request);
    RequestPtr find(const platform::HttpRequest& request) const;
};
