#pragma once

#include "platform/facebook/DesktopFacebookBridge.h"
#include "platform/net/http/HttpClient.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace app {

// The program's Facebook login: the development player of --user signs in first; after a
// logout the next login signs in the player a script named ("login-as"), or, in a window, one
// the person picks from a list of development players drawn over the game. Each login sends the
// player's password: the one given for the --user player, else the one of the password seed
// file, which is read at every login (the server writes it when it first starts).
class DevLoginBridge : public platform::FacebookBridge {
public:
    // Players offered by the picker.
    static constexpr int MAX_PLAYERS = 6;
    static constexpr int PICKER_Z_ORDER = 30000;

    // password: the --user player's, "" for the seed file's; seedFile: the password seed file.
    DevLoginBridge(platform::HttpClient& http, platform::PostToMain postToMain,
                   std::string graphBase, std::string user, bool interactive, std::string password,
                   std::string seedFile);
    ~DevLoginBridge() override;

    // Called with the access token after each login that succeeds, and with "" after a logout
    // (the push stream opens with it).
    void setTokenListener(std::function<void(const std::string&)> listener) {
        _tokenListener = std::move(listener);
    }

    // The player the next login signs in, whatever the picker would offer.
    void loginAs(const std::string& user) { _nextUser = user; }

    void login(const std::string& permissions, Callback callback) override;
    void logout() override;
    bool isLoggedIn() const override { return _inner.isLoggedIn(); }
    std::string getAccessToken() const override { return _inner.getAccessToken(); }
    std::string getUserID() const override { return _inner.getUserID(); }
    std::string getPermissionList() const override { return _inner.getPermissionList(); }
    int api(const std::string& path, const Params& params, Callback callback) override {
        return _inner.api(path, params, std::move(callback));
    }
    int appRequest(const Params& params, Callback callback) override {
        return _inner.appRequest(params, std::move(callback));
    }
    void clearRequestCallbacks() override { _inner.clearRequestCallbacks(); }
    void deleteRequestCallback(int requestId) override { _inner.deleteRequestCallback(requestId); }
    void deleteRequestCallbacks(const std::vector<int>& requestIds) override {
        _inner.deleteRequestCallbacks(requestIds);
    }

    // The passwords of a seed file {"passwords": {"<player id>": "<password>"}}; empty when it
    // cannot be read or is not of that shape.
    static std::map<std::string, std::string> readSeedFile(const std::string& path);
    // The seed file of the environment (BRENVIA_PASSWORDS_FILE), else the one ./run.sh keeps
    // in the user's data folder.
    static std::string defaultSeedFile();

private:
    // Signs in the bridge's current player with that player's password.
    void loginWithPassword(const std::string& permissions, Callback callback);
    // Reads the development players, then shows them; a failed read signs in the current one.
    void pick(const std::string& permissions, Callback callback);
    void showPicker(const std::string& playersJson, const std::string& permissions,
                    Callback callback);

    platform::HttpClient& _http;
    std::string _graphBase;
    platform::DesktopFacebookBridge _inner;
    bool _interactive;
    const std::string _firstUser;
    const std::string _password;
    const std::string _seedFile;
    bool _loggedOut = false;
    std::string _nextUser;
    std::shared_ptr<platform::HttpRequest> _playersRequest;
    std::function<void(const std::string&)> _tokenListener;
};

} // namespace app
