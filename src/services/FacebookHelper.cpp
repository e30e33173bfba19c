/*
 * Forwards login, session and request calls to the platform's Facebook bridge, and gives a neutral
 * result when there is none: no action, false, an empty string or -1. The two profile reads build
 * a Graph path and field list, send them through apiGet and turn the reply text into a string map
 * for the caller's callback. The bridge is looked up on each call, so no pointer to it is kept
 * here.
 */
#include "services/FacebookHelper.h"

#include "core/World.h"
#include "engine/base/JsonRead.h"
#include "platform/Services.h"
#include "platform/net/PercentEncode.h"

#include <rapidjson/document.h>

namespace {

platform::FacebookBridge* bridge() {
    return platform::services().facebook;
}

// A user's Graph path: the id is one path segment whatever it holds.
std::string userPath(const std::string& userId) {
    return "/" + platform::percentEncode(userId);
}

// Width 100 and height 80 give "picture.width(100).height(80)", one entry of a Graph field list.
std::string pictureFields(int width, int height) {
    return "picture.width(" + std::to_string(width) + ").height(" + std::to_string(height) + ")";
}

} // namespace

FacebookHelper* FacebookHelper::getInstance() {
    static FacebookHelper instance;
    return &instance;
}

void FacebookHelper::login(const std::string& permissions,
                           platform::FacebookBridge::Callback callback) {
    // Without a bridge the callback is dropped uncalled, so a caller waiting for it should not
    // count on an answer.
    if (bridge()) {
        bridge()->login(permissions, std::move(callback));
    }
}

void FacebookHelper::logout() {
    if (bridge()) {
        bridge()->logout();
    }
}

bool FacebookHelper::isLoggedIn() const {
    return bridge() && bridge()->isLoggedIn();
}

std::string FacebookHelper::getAccessToken() const {
    return bridge() ? bridge()->getAccessToken() : "";
}

std::string FacebookHelper::getUserID() const {
    return bridge() ? bridge()->getUserID() : "";
}

std::string FacebookHelper::getPermissionList() const {
    return bridge() ? bridge()->getPermissionList() : "";
}

int FacebookHelper::apiGet(const std::string& path, const platform::FacebookBridge::Params& params,
                           platform::FacebookBridge::Callback callback) {
    // With no bridge the callback never runs; -1 is the caller's only sign that no reply will
    // come.
    return bridge() ? bridge()->api(path, params, std::move(callback)) : -1;
}

int FacebookHelper::appRequest(const platform::FacebookBridge::Params& params,
                               platform::FacebookBridge::Callback callback) {
    return bridge() ? bridge()->appRequest(params, std::move(callback)) : -1;
}

void FacebookHelper::clearRequestCallbacks() {
    if (bridge()) {
        bridge()->clearRequestCallbacks();
    }
}

void FacebookHelper::deleteRequestCallback(int requestId) {
    if (bridge()) {
        bridge()->deleteRequestCallback(requestId);
    }
}

void FacebookHelper::deleteRequestCallbacks(const std::vector<int>& requestIds) {
    if (bridge()) {
        bridge()->deleteRequestCallbacks(requestIds);
    }
}

int FacebookHelper::getFBData(const std::string& userId, int pictureWidth, int pictureHeight,
                              DataCallback callback) {
    const std::string fields =
        "id,first_name,last_name,location,cover," + pictureFields(pictureWidth, pictureHeight);
    // Capturing this is sound for a late reply because the single instance lives until the program
    // ends.
    return apiGet(userPath(userId), {{"fields", fields}},
                  [this, callback = std::move(callback)](int code, const std::string& reply) {
                      // A code other than 0 is a failure. The map then holds "error" alone, so
                      // callers test that key before reading the others.
                      if (code != 0) {
                          callback({{"error", FB_DATA_ERROR}});
                          return;
                      }
                      callback(parseFBDataJSON(reply));
                  });
}

int FacebookHelper::getPropicData(const std::string& userId, int pictureWidth, int pictureHeight,
                                  DataCallback callback) {
    return apiGet(
        userPath(userId), {{"fields", pictureFields(pictureWidth, pictureHeight)}},
        [callback = std::move(callback)](int code, const std::string& reply) {
            // A failure ends here without calling the callback, unlike in getFBData, which reports
            // an error map.
            if (code != 0) {
                return;
            }
            rapidjson::Document doc;
            engine::json::parse(doc, reply, "Graph picture reply");
            std::map<std::string, std::string> result;
            // A reply without a picture address still reaches the callback, with an empty map, so
            // the caller has to look for "picture" before using it.
            if (const auto* url = engine::json::stringAt(doc, {"picture", "data", "url"})) {
                result["picture"] = url->GetString();
            }
            callback(result);
        });
}

std::map<std::string, std::string> FacebookHelper::parseFBDataJSON(const std::string& reply) const {
    rapidjson::Document doc;
    engine::json::parse(doc, reply, "Graph user reply");
    // Gives the same map as a failed request, so a user of getFBData tests one key for both cases.
    if (!doc.IsObject()) {
        return {{"error", FB_DATA_ERROR}};
    }
    std::map<std::string, std::string> result;
    result["name"] = World::getInstance()->shortenUserName(engine::json::text(doc, {"first_name"}),
                                                           engine::json::text(doc, {"last_name"}));
    if (const auto* location = engine::json::stringAt(doc, {"location", "name"})) {
        const std::string name = location->GetString();
        // Keeps the part before the first comma: "Bandung, Indonesia" becomes "Bandung". Without a
        // comma, find returns npos and substr keeps the whole name.
        result["location"] = name.substr(0, name.find(','));
    } else {
        result["location"] = "Bumi";
    }
    // Addresses are kept as received (https stays https).
    if (const auto* cover = engine::json::stringAt(doc, {"cover", "source"})) {
        result["cover"] = cover->GetString();
    }
    if (const auto* picture = engine::json::stringAt(doc, {"picture", "data", "url"})) {
        result["picture"] = picture->GetString();
    }
    return result;
}
