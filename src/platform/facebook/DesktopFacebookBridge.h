#pragma once

#include "platform/facebook/FacebookBridge.h"
#include "platform/net/PostToMain.h"
#include "platform/net/http/HttpClient.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace platform {

// The Graph API over HTTP against a Graph base address (the development server's "/graph").
// Login signs in the configured local user through the development login, with the password
// set, and is granted what it asks for. The access token travels in the Authorization header, never
// in a URL, and is never logged. Every callback runs on a later main-thread turn than the call that
// returned its request id, a refused Graph path's error included.
class DesktopFacebookBridge : public FacebookBridge {
public:
    // postToMain: delivers the errors of requests that are never sent.
    DesktopFacebookBridge(HttpClient& http, PostToMain postToMain, std::string graphBase,
                          std::string localUser);
    ~DesktopFacebookBridge() override;

    // The development player the next login signs in.
    void setLocalUser(const std::string& user) { _localUser = user; }
    const std::string& getLocalUser() const { return _localUser; }
    // The password the next login sends; "" sends none (a server with the password-less login).
    void setPassword(const std::string& password) { _password = password; }

    void login(const std::string& permissions, Callback callback) override;
    void logout() override;
    bool isLoggedIn() const override { return !_token.empty(); }
    std::string getAccessToken() const override { return _token; }
    std::string getUserID() const override { return _userId; }
    std::string getPermissionList() const override { return _permissions; }

    int api(const std::string& path, const Params& params, Callback callback) override;
    int appRequest(const Params& params, Callback callback) override;

    void clearRequestCallbacks() override;
    void deleteRequestCallback(int requestId) override;
    void deleteRequestCallbacks(const std::vector<int>& requestIds) override;

    // The result code of a reply that is not a success: its HTTP status, or 1 when no
    // connection could be made.
    static constexpr int NO_CONNECTION = 1;

private:
    int start(std::shared_ptr<HttpRequest> request, Callback callback);
    void finish(int id, const HttpResponse& response);

    HttpClient& _http;
    PostToMain _postToMain;
    std::string _graphBase;
    std::string _localUser;
    std::string _password;
    std::string _token;
    std::string _userId;
    std::string _permissions;

    struct Pending {
        // Null for a refused request, whose error is on its way to the main thread.
        std::shared_ptr<HttpRequest> request;
        Callback callback;
    };
    std::map<int, Pending> _pending;
    int _lastId = 0;
    // Tells posted closures that this object is gone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// "/a/b c" → "/a/b%20c": each segment percent-encoded (RFC 3986 unreserved and existing "%XX"
// escapes kept, so "/a%2Fb" stays one segment); false for a path that does not start with "/" or
// holds a segment that is, or decodes to, "." or "..".
bool encodeGraphPath(const std::string& path, std::string& out);
// Query text of parameters, percent-encoded.
std::string encodeQuery(const FacebookBridge::Params& params);

} // namespace platform
