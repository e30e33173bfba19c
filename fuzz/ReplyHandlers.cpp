#include "ReplyHandlers.h"

#include "Quiet.h"

#include "core/Tools.h"
#include "core/World.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/platform/FileUtils.h"
#include "engine/texture/SpriteFrameCache.h"
#include "platform/Services.h"
#include "platform/facebook/DesktopFacebookBridge.h"
#include "screens/FriendListReplies.h"
#include "screens/FriendListState.h"
#include "screens/MainMenuData.h"
#include "screens/MainMenuState.h"
#include "services/FacebookHelper.h"
#include "services/GcmHelper.h"
#include "services/HttpHelper.h"
#include "services/SocketIOHelper.h"
#include "ui/InvitationPanel.h"

#include <stdexcept>

namespace fuzz {

namespace {

// Feeds the text to a reader of a JSON value inside a reply.
void withValue(const std::string& text, const std::function<void(const rapidjson::Value&)>& read) {
    rapidjson::Document doc;
    if (engine::json::parseQuietly(doc, text)) {
        read(doc);
    }
}

void restReply(const std::string& text, long status) {
    HttpHelper::getInstance()->addRequest(
        "http://127.0.0.1:3000/api/fuzz", platform::HttpMethod::Post, nullptr,
        [](const std::string&) {}, true);
    headlessGame().http.answerLast(status, text);
}

void realtimeMessage(const std::string& text) {
    SocketIOHelper* helper = SocketIOHelper::getInstance();
    helper->_expectedAction = "accept_all";
    if (HeadlessGame& game = headlessGame(); game.channel != nullptr) {
        game.channel->message(text);
    }
}

// The friend list signs in, then every Graph page it asks for (friends who play, then invitable
// ones) is answered with the text, until it asks no more; its rows are then built.
void friendListPages(const std::string& text) {
    showScene(FriendListState::createScene());
    FakeFacebookBridge& facebook = headlessGame().facebook;
    for (int pages = 0; pages < 8 && !facebook.pending.empty(); ++pages) {
        facebook.answer(facebook.pending.rbegin()->first, 0, text);
    }
    facebook.pending.clear();
    frame();
    frame();
    frame();
}

} // namespace

const std::vector<ReplyHandler>& replyHandlers() {
    static const std::vector<ReplyHandler> handlers = {
        {"REST reply",
         [](const std::string& text) {
             restReply(text, 200);
         }},
        {"REST refusal",
         [](const std::string& text) {
             restReply(text, 400);
         }},
        {"realtime message", realtimeMessage},
        {"push message",
         [](const std::string& text) {
             nativeGcmCallback(text);
         }},
        {"question set",
         [](const std::string& text) {
             World::getInstance()->parseSoal(text);
         }},
        {"question payload",
         [](const std::string& text) {
             try {
                 World::getInstance()->parseSoal(Tools::getInstance()->uncompressBase64(text));
             } catch (const std::runtime_error&) {
             }
         }},
        {"friend",
         [](const std::string& text) {
             withValue(text,
                       [](const rapidjson::Value& v) { World::getInstance()->friendJsonToMap(v); });
         }},
        {"sub-info",
         [](const std::string& text) {
             withValue(text, [](const rapidjson::Value& v) {
                 World::getInstance()->parseSubInfoData(v);
             });
         }},
        {"opponent answers",
         [](const std::string& text) {
             withValue(text, [](const rapidjson::Value& v) {
                 World::getInstance()->parseJawabanLawan(v, v);
                 if (const rapidjson::Value* times = engine::json::member(v, "times")) {
                     World::getInstance()->parseJawabanLawan(v, *times);
                 }
             });
         }},
        {"Graph user",
         [](const std::string& text) {
             FacebookHelper::getInstance()->parseFBDataJSON(text);
         }},
        {"Graph picture",
         [](const std::string& text) {
             FakeFacebookBridge& facebook = headlessGame().facebook;
             FacebookHelper::getInstance()->getPropicData("1001", 100, 100, [](const auto&) {});
             if (!facebook.pending.empty()) {
                 facebook.answer(facebook.pending.rbegin()->first, 0, text);
             }
         }},
        {"main menu data",
         [](const std::string& text) {
             MainMenuData data;
             std::string error;
             readMainMenuData(text, data, error);
         }},
        {"main menu",
         [](const std::string& text) {
             World::getInstance()->_mainMenuData.clear();
             showScene(MainMenuState::createScene());
             answerRequests(text);
             frame();
             answerRequests(text);
         }},
        {"cached menu, an invitation refused",
         [](const std::string& text) {
             removeCachedInvitation(text, "1001");
         }},
        {"Graph login",
         [](const std::string& text) {
             platform::DesktopFacebookBridge bridge(
                 headlessGame().http,
                 [](std::function<void()> f) {
                     engine::Director::getInstance()->performInMainThread(std::move(f));
                 },
                 "http://127.0.0.1:3000/graph", "a");
             bridge.login("public_profile", [](int, const std::string&) {});
             answerRequests(text);
         }},
        {"friend list pages", friendListPages},
        {"friend page",
         [](const std::string& text) {
             friend_list::readFriendPage(text, "__after_id", 0);
         }},
        {"friend invite answer",
         [](const std::string& text) {
             friend_list::readInvitedFriend(text);
         }},
    };
    return handlers;
}

HeadlessGame& headlessGame() {
    static HeadlessGame* game = [] {
        auto* made = new HeadlessGame();
        quiet();
        engine::Director* director = engine::Director::getInstance();
        director->reset();
        engine::FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) +
                                                          "/resources");
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ui/ui_atlas.json");
        director->runWithScene(engine::Scene::create());
        platform::services().http = &made->http;
        platform::services().facebook = &made->facebook;
        platform::services().connectSocket = [made](const std::string&,
                                                    platform::SocketIODelegate* delegate) {
            auto channel = std::make_unique<FakeSocketIOClient>(delegate);
            made->channel = channel.get();
            return channel;
        };
        SocketIOHelper::getInstance()->init("http://127.0.0.1:3000/1");
        return made;
    }();
    return *game;
}

void showScene(engine::Scene* scene) {
    engine::Director::getInstance()->replaceScene(scene);
    frame();
}

void answerRequests(const std::string& text) {
    FakeHttpClient& http = headlessGame().http;
    const auto sent = std::move(http.sent);
    http.sent.clear();
    for (const auto& request : sent) {
        http.answer(request, 200, text);
    }
}

void frame() {
    engine::Director::getInstance()->advance(1.0 / 60);
}

} // namespace fuzz
