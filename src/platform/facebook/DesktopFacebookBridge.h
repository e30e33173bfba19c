#pragma once

#include "platform/facebook/FacebookBridge.h"
#include "platform/net/http/HttpClient.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace platform {

// The Graph API over HTTP against a Graph base address (the development server's "/graph").
// Login signs in the configured local user through the development login and is granted what it
// asks for. The access token travels in the Authorization header, never in a URL, and is never
// logged.
class DesktopFacebookBridge : public FacebookBridge {
public:
    DesktopFacebookBridge(HttpClient& http, std::string graphBase, std::string localUser);
    ~DesktopFacebookBridge() override;

    // The development player the next login signs in.
    void setLocalUser(const std::string& user) { _localUser = user; }
    const std::string& getLocalUser() const { return _localUser; }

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
    std::string _graphBase;
    std::string _localUser;
    std::string _token;
    std::string _userId;
    std::string _permissions;

    struct Pending {
        std::shared_ptr<HttpRequest> request;
        Callback callback;
    };
    std::map<int, Pending> _pending;
    int _lastId = 0;
};

// "/a/b c" → "/a/b%20c": each segment percent-encoded (RFC 3986 unreserved kept); false for a
// path that does not start with "/" or holds a "." or ".." segment.
bool encodeGraphPath(const std::string& path, std::string& out);
// Query text of parameters, percent-encoded.
std::string encodeQuery(const FacebookBridge::Params& params);

} // namespace platform
