/*
 * Turns login, Graph reads and app requests into HTTP requests and matches each reply to its
 * caller by a request id. The calls build a request and pass it to start, which adds the token,
 * stores the callback in _pending and sends; the completion leads to finish, which takes the entry
 * out and calls back. A path that cannot be encoded skips the network but uses the same table and
 * finish. Dropping an id removes its entry, so a late answer finds nothing and is ignored. A login
 * reply sets the token that later requests carry.
 */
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

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Percent-encodes a segment, keeping the "%XX" escapes it already holds.
std::string encodeSegment(const std::string& segment) {
    std::string out;
    // Start of the text not yet encoded. For "a%2Fb c" the escape at 1 emits "a%2F" and moves
    // plain to 4, and the rest becomes "b%20c". A "%" without two hex digits after it stays in
    // that text and becomes "%25".
    std::size_t plain = 0;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size() && isHex(segment[i + 1]) &&
            isHex(segment[i + 2])) {
            out += percentEncode(segment.substr(plain, i - plain)) + segment.substr(i, 3);
            i += 2;
            plain = i + 1;
        }
    }
    return out + percentEncode(segment.substr(plain));
}

// "." or "..", also written with "%2E" escapes.
bool isDotSegment(const std::string& encoded) {
    // One level is decoded, so ".%2e" counts as "..", while "%252E" does not turn into a dot.
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded.compare(i, 3, "%2E") == 0 || encoded.compare(i, 3, "%2e") == 0) {
            decoded += '.';
            i += 2;
        } else {
            decoded += encoded[i];
        }
    }
    return decoded == "." || decoded == "..";
}

} // namespace

// Empty segments are kept, so "/a//b" passes unchanged. out counts only when the result is true:
// "/me/../x" is refused at its second segment with "/me" already written.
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
        const std::string encoded = encodeSegment(segment);
        if (isDotSegment(encoded)) {
            return false;
        }
        out += "/" + encoded;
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

DesktopFacebookBridge::DesktopFacebookBridge(HttpClient& http, PostToMain postToMain,
                                             std::string graphBase, std::string localUser)
    : _http(http), _postToMain(std::move(postToMain)), _graphBase(std::move(graphBase)),
      _localUser(std::move(localUser)) {
}

DesktopFacebookBridge::~DesktopFacebookBridge() {
    *_alive = false;
    // Completions of requests under way capture this, so they are cancelled before the members go.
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
    // Stored before the send, so that an answer finds its entry however soon it comes.
    _pending[id] = {request, std::move(callback)};
    _http.send(std::move(request));
    return id;
}

void DesktopFacebookBridge::finish(int id, const HttpResponse& response) {
    auto it = _pending.find(id);
    if (it == _pending.end()) {
        return;
    }
    // Taken out and erased before the call, because the callback may start or drop requests and so
    // change _pending.
    Callback callback = std::move(it->second.callback);
    _pending.erase(it);
    // Status 404 gives 404 and no status gives 1. A body cut off after status 200 gives 200, still
    // a failure, as only 0 means success.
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
    Params body = {{"user_id", _localUser}, {"permissions", permissions}};
    if (!_password.empty()) {
        body["password"] = _password;
    }
    request->body = jsonObject(body);
    // The id is not passed on, so the caller can drop a login under way only through
    // clearRequestCallbacks.
    start(request, [this, callback = std::move(callback)](int code, const std::string& text) {
        if (code == 0) {
            rapidjson::Document doc;
            engine::json::parse(doc, text, "Graph login reply");
            const std::string token = engine::json::text(doc, {"access_token"});
            if (token.empty()) {
                // A success without a token counts as a failure, so code 0 means that the token is
                // stored.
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

// Purely local: no request is sent, and those started before the next login carry no Authorization
// header.
void DesktopFacebookBridge::logout() {
    _token.clear();
    _userId.clear();
    _permissions.clear();
}

int DesktopFacebookBridge::api(const std::string& path, const Params& params, Callback callback) {
    std::string encodedPath;
    if (!encodeGraphPath(path, encodedPath)) {
        // Answered like a Graph error, after the caller has stored the id.
        const int id = ++_lastId;
        // There is no request to cancel, but the id works like any other: if it is deleted before
        // the closure runs, finish finds no entry and the callback stays silent.
        _pending[id] = {nullptr, std::move(callback)};
        _postToMain([this, id, alive = std::weak_ptr<bool>(_alive)] {
            if (alive.expired()) {
                return;
            }
            HttpResponse refused;
            refused.statusCode = 400;
            refused.body =
                R"({"error":{"message":"bad Graph path","type":"OAuthException","code":100}})";
            finish(id, refused);
        });
        return id;
    }
    auto request = std::make_shared<HttpRequest>();
    const std::string query = encodeQuery(params);
    // With path "/me" and {"fields": "id,name"} this is the base followed by
    // "/me?fields=id%2Cname".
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
        if (pending.request) {
            _http.cancel(pending.request);
        }
    }
    _pending.clear();
}

// An id already answered or never given out is ignored.
void DesktopFacebookBridge::deleteRequestCallback(int requestId) {
    auto it = _pending.find(requestId);
    if (it != _pending.end()) {
        if (it->second.request) {
            _http.cancel(it->second.request);
        }
        _pending.erase(it);
    }
}

void DesktopFacebookBridge::deleteRequestCallbacks(const std::vector<int>& requestIds) {
    for (int id : requestIds) {
        deleteRequestCallback(id);
    }
}

} // namespace platform
