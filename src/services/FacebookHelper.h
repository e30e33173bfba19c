#pragma once

#include "platform/facebook/FacebookBridge.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Login, Graph reads and app requests over the platform's Facebook bridge, and the two ready-made
// reads of a user's profile and picture.
namespace engine {
class Node;
}

class FacebookHelper {
public:
    using DataCallback = std::function<void(const std::map<std::string, std::string>&)>;

    enum PHOTO_SIZE { SMALL = 0, LARGE = 1 };

    static constexpr const char* FB_DATA_ERROR = "Fail getting data from facebook";

    static FacebookHelper* getInstance();

    void login(const std::string& permissions, platform::FacebookBridge::Callback callback);
    void logout();
    bool isLoggedIn() const;
    std::string getAccessToken() const;
    std::string getUserID() const;
    std::string getPermissionList() const;
    int apiGet(const std::string& path, const platform::FacebookBridge::Params& params,
               platform::FacebookBridge::Callback callback);
    int appRequest(const platform::FacebookBridge::Params& params,
                   platform::FacebookBridge::Callback callback);
    void clearRequestCallbacks();
    void deleteRequestCallback(int requestId);
    void deleteRequestCallbacks(const std::vector<int>& requestIds);

    // Request ids, or -1 when there is no bridge.
    int getFBData(const std::string& userId, int pictureWidth, int pictureHeight,
                  DataCallback callback);
    int getPropicData(const std::string& userId, int pictureWidth, int pictureHeight,
                      DataCallback callback);

    // {"name", "location", ["cover"], ["picture"]} of a Graph user object; {"error"} when the
    // text is not one.
    std::map<std::string, std::string> parseFBDataJSON(const std::string& text) const;

private:
    FacebookHelper() = default;
};
