#pragma once

#include "engine/renderer/CairoRenderer.h"
#include "platform/facebook/FacebookBridge.h"
#include "platform/net/http/HttpClient.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class FriendListState;

// Generated friends served as Graph pages: a signed-in player with `playing` friends who play
// and `invitable` ones who do not, each with a picture address of their own. Every answer
// comes on the next main-thread turn, as the real bridge's do.
class GeneratedGraph : public platform::FacebookBridge {
public:
    static constexpr int PAGE_SIZE = 500;

    GeneratedGraph(int playing, int invitable);

    void login(const std::string& permissions, Callback callback) override;
    void logout() override {}
    bool isLoggedIn() const override { return true; }
    std::string getAccessToken() const override { return "bench"; }
    std::string getUserID() const override { return "100001"; }
    std::string getPermissionList() const override {
        return "public_profile,user_friends,user_location";
    }
    int api(const std::string& path, const Params& params, Callback callback) override;
    int appRequest(const Params& params, Callback callback) override;
    void clearRequestCallbacks() override { _pending.clear(); }
    void deleteRequestCallback(int requestId) override { _pending.erase(requestId); }
    void deleteRequestCallbacks(const std::vector<int>& requestIds) override;

private:
    struct Person {
        std::string id;
        std::string name;
    };
    std::string pageOf(const std::vector<Person>& people, const std::string& path,
                       const Params& params) const;
    int later(Callback callback, int code, std::string reply);

    std::vector<Person> _playing;
    std::vector<Person> _invitable;
    std::map<int, Callback> _pending;
    int _lastId = 0;
};

// The development server's profile pictures, served from memory for any picture address; each
// transfer completes on the next main-thread turn.
class PictureServer : public platform::HttpClient {
public:
    PictureServer();
    void send(std::shared_ptr<platform::HttpRequest> request) override;
    void cancel(const std::shared_ptr<platform::HttpRequest>& request) override;
    void setConnectTimeout(int) override {}
    void setReadTimeout(int) override {}

    int sent() const { return _sent; }

private:
    std::vector<std::string> _pictures;
    int _sent = 0;
};

// The friend list of `playing` + `invitable` generated friends on a headless director at
// 600 x 854 drawn by the cairo renderer, read to the end and uncovered. Undone when destroyed.
class FriendListSetup {
public:
    FriendListSetup(int playing, int invitable);
    ~FriendListSetup();
    FriendListSetup(const FriendListSetup&) = delete;
    FriendListSetup& operator=(const FriendListSetup&) = delete;

    // False when the list did not load (the reason is printed).
    bool ready() const { return _screen != nullptr; }
    FriendListState* screen() const { return _screen; }
    engine::CairoRenderer& renderer() { return _renderer; }
    PictureServer& pictures() { return _pictures; }
    // One frame of 1/60 s: update and draw.
    void frame();
    // Rows in use and in the pool: what pooling has had to make.
    std::size_t rowsMade() const;

private:
    engine::CairoRenderer _renderer{600, 854};
    GeneratedGraph _graph;
    PictureServer _pictures;
    FriendListState* _screen = nullptr;
};
