#include "platform/facebook/DesktopFacebookBridge.h"

#include "engine/base/JsonRead.h"
#include "platform/net/PercentEncode.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace platform {

namespace {

std::string jsonObject(const FacebookBridge::Params& members) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    for (const auto& [key, value] : members) {
        w.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
        w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    }
    w.EndObject();
    return buffer.GetString();
}

} // namespace

bool encodeGraphPath(const std::string& path, std::string& out) {
    if (path.empty() || path.front() != '/') {
        return false;
    }
    out.clear();
    std::size_t start = 1;
    while (true) {
        const std::size_t end = path.find('/', start);
        const std::string segment =
            path.substr(start, end == std::string::npos ? end : end - start);
        if (segment == "." || segment == "..") {
            return false;
        }
        out += "/" + percentEncode(segment);
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

std::string encodeQuery(const FacebookBridge::Params& params) {
    std::string out;
    for (const auto& [key, value] : params) {
        out += (out.empty() ? "" : "&") + percentEncode(key) + "=" + percentEncode(value);
    }
    return out;
}

DesktopFacebookBridge::DesktopFacebookBridge(HttpClient& http, std::string graphBase,
                                             std::string localUser)
    : _http(http), _graphBase(std::move(graphBase)), _localUser(std::move(localUser)) {
}

DesktopFacebookBridge::~DesktopFacebookBridge() {
    clearRequestCallbacks();
}

int DesktopFacebookBridge::start(std::shared_ptr<HttpRequest> request, Callback callback) {
    const int id = ++_lastId;
    request->headers.push_back("Accept: application/json");
    if (!_token.empty()) {
        request->headers.push_back("Authorization: Bearer " + _token);
    }
    request->completion = [this, id](HttpRequest&, HttpResponse& response) {
        finish(id, response);
    };
    _pending[id] = {request, std::move(callback)};
    _http.send(std::move(request));
    return id;
}

void DesktopFacebookBridge::finish(int id, const HttpResponse& response) {
    auto it = _pending.find(id);
    if (it == _pending.end()) {
        return;
    }
    Callback callback = std::move(it->second.callback);
    _pending.erase(it);
    const int code =
        response.succeeded
            ? 0
            : (response.statusCode > 0 ? static_cast<int>(response.statusCode) : NO_CONNECTION);
    if (callback) {
        callback(code, response.body);
    }
}

void DesktopFacebookBridge::login(const std::string& permissions, Callback callback) {
    auto request = std::make_shared<HttpRequest>();
    request->url = _graphBase + "/dev/login";
    request->method = HttpMethod::Post;
    request->headers = {"Content-Type: application/json"};
    request->body = jsonObject({{"user_id", _localUser}, {"permissions", permissions}});
    start(request, [this, callback = std::move(callback)](int code, const std::string& text) {
        if (code == 0) {
            rapidjson::Document doc;
            engine::json::parse(doc, text, "Graph login reply");
            const std::string token = engine::json::text(doc, {"access_token"});
            if (token.empty()) {
                code = NO_CONNECTION;
            } else {
                _token = token;
                _userId = engine::json::text(doc, {"user_id"});
                _permissions = engine::json::text(doc, {"permissions"});
            }
        }
        if (callback) {
            // The reply holds the token: the caller learns the outcome, not the secret.
            callback(code, code == 0 ? "{\"status\":\"logged_in\"}" : text);
        }
    });
}

void DesktopFacebookBridge::logout() {
    _token.clear();
    _userId.clear();
    _permissions.clear();
}

int DesktopFacebookBridge::api(const std::string& path, const Params& params, Callback callback) {
    std::string encodedPath;
    if (!encodeGraphPath(path, encodedPath)) {
        const int id = ++_lastId;
        if (callback) {
            callback(400, "{\"error\":{\"message\":\"bad Graph path\"}}");
        }
        return id;
    }
    auto request = std::make_shared<HttpRequest>();
    const std::string query = encodeQuery(params);
    request->url = _graphBase + encodedPath + (query.empty() ? "" : "?" + query);
    request->method = HttpMethod::Get;
    return start(request, std::move(callback));
}

int DesktopFacebookBridge::appRequest(const Params& params, Callback callback) {
    auto request = std::make_shared<HttpRequest>();
    request->url = _graphBase + "/me/apprequests";
    request->method = HttpMethod::Post;
    request->headers = {"Content-Type: application/json"};
    request->body = jsonObject(params);
    return start(request, std::move(callback));
}

void DesktopFacebookBridge::clearRequestCallbacks() {
    for (auto& [id, pending] : _pending) {
        _http.cancel(pending.request);
    }
    _pending.clear();
}

void DesktopFacebookBridge::deleteRequestCallback(int requestId) {
    auto it = _pending.find(requestId);
    if (it != _pending.end()) {
        _http.cancel(it->second.request);
        _pending.erase(it);
    }
}

void DesktopFacebookBridge::deleteRequestCallbacks(const std::vector<int>& requestIds) {
    for (int id : requestIds) {
        deleteRequestCallback(id);
    }
}

} // namespace platform
