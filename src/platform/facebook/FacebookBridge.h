#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

// Login, Graph reads and app requests of the Facebook platform. Callbacks run on the main
// thread with a result code (0 for success) and the reply text; a request id names a pending
// callback so that it can be dropped before its answer comes.
class FacebookBridge {
public:
    using Callback = std::function<void(int code, const std::string& text)>;
    using Params = std::map<std::string, std::string>;

    virtual ~FacebookBridge() = default;

    virtual void login(const std::string& permissions, Callback callback) = 0;
    virtual void logout() = 0;
    virtual bool isLoggedIn() const = 0;
    virtual std::string getAccessToken() const = 0;
    virtual std::string getUserID() const = 0;
    virtual std::string getPermissionList() const = 0;

    virtual int api(const std::string& path, const Params& params, Callback callback) = 0;
    virtual int appRequest(const Params& params, Callback callback) = 0;

    virtual void clearRequestCallbacks() = 0;
    virtual void deleteRequestCallback(int requestId) = 0;
    virtual void deleteRequestCallbacks(const std::vector<int>& requestIds) = 0;
};

} // namespace platform
