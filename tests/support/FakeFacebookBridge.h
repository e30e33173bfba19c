/*
 * Stands in for the Facebook bridge and leaves the timing of answers to the test. api() and
 * appRequest() store the callback under a new id, and answer() later runs it with a chosen code
 * and text. Requests dropped in between are simply gone from `pending`, so answering them returns
 * false.
 */
#pragma once

#include "platform/facebook/FacebookBridge.h"

#include <map>
#include <string>
#include <vector>

// Keeps every request pending until the test answers it with answer().
class FakeFacebookBridge : public platform::FacebookBridge {
public:
    struct Pending {
        std::string path;
        Params params;
        Callback callback;
    };

    std::map<int, Pending> pending;
    bool loggedIn = false;
    std::string token = "token-1";
    std::string userId = "1001";
    std::string permissions = "public_profile,user_friends";

    // Calls the request's callback unless it was dropped; false when it was.
    bool answer(int id, int code, const std::string& text) {
        auto it = pending.find(id);
        if (it == pending.end()) {
            return false;
        }
        // The callback is moved out and its entry erased before the call, so it may start or clear
        // requests without destroying itself while running.
        Callback callback = std::move(it->second.callback);
        pending.erase(it);
        callback(code, text);
        return true;
    }

    // Unlike requests, a login succeeds at once, inside the call.
    void login(const std::string&, Callback callback) override {
        loggedIn = true;
        callback(0, "");
    }
    void logout() override { loggedIn = false; }
    bool isLoggedIn() const override { return loggedIn; }
    std::string getAccessToken() const override { return token; }
    std::string getUserID() const override { return userId; }
    std::string getPermissionList() const override { return permissions; }
    int api(const std::string& path, const Params& params, Callback callback) override {
        pending[++_lastId] = {path, params, std::move(callback)};
        return _lastId;
    }
    int appRequest(const Params& params, Callback callback) override {
        // Stored under a fixed path, so tests find it in `pending` like any api() request. Ids
        // start at 1 and are not reused after a clear.
        pending[++_lastId] = {"apprequests", params, std::move(callback)};
        return _lastId;
    }
    void clearRequestCallbacks() override { pending.clear(); }
    void deleteRequestCallback(int requestId) override { pending.erase(requestId); }
    void deleteRequestCallbacks(const std::vector<int>& requestIds) override {
        for (int id : requestIds) {
            pending.erase(id);
        }
    }

private:
    int _lastId = 0;
};
