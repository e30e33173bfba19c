/*
 * Puts one text in the place of the replies the game reads: REST answers, realtime and push
 * messages, Graph reads and stored data. Each entry of replyHandlers() either hands the text
 * straight to a parser or opens a screen and answers the requests that screen makes. The screens
 * run on the game built by headlessGame(), whose fake HTTP client, Facebook bridge and socket hold
 * what was asked until a handler answers it. headlessGame() has to be called before the handlers,
 * as several reach the director or the helpers first. The director, World and the fakes live on
 * from one input to the next.
 */
#include "ReplyHandlers.h"

#include "Quiet.h"

#include "app/ScreenRoutes.h"
#include "core/Tools.h"
#include "core/World.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/platform/FileUtils.h"
#include "engine/texture/SpriteFrameCache.h"
#include "flow/Navigation.h"
#include "platform/Services.h"
#include "platform/facebook/DesktopFacebookBridge.h"
#include "screens/FriendListState.h"
#include "screens/MainMenuData.h"
#include "screens/MainMenuState.h"
#include "screens/RangkingScreen.h"
#include "screens/SubTopicSelectState.h"
#include "screens/UserInfoState.h"
#include "services/FacebookHelper.h"
#include "services/FriendListReplies.h"
#include "services/GcmHelper.h"
#include "services/HttpHelper.h"
#include "services/SocketIOHelper.h"
#include "ui/InvitationPanel.h"
#include "ui/ReportResult.h"

#include <stdexcept>

namespace fuzz {

namespace {

// Feeds the text to a reader of a JSON value inside a reply.
void withValue(const std::string& text, const std::function<void(const rapidjson::Value&)>& read) {
    // Text that does not parse is dropped here, so the reader runs only on a parsed document. The
    // value belongs to doc and is gone once read returns, so a reader must not keep a reference to
    // it.
    rapidjson::Document doc;
    if (engine::json::parseQuietly(doc, text)) {
        read(doc);
    }
}

// The request is made first because the fake client can only answer one that has been sent. The
// status picks the path: 200 for a reply, 400 for a refusal.
void restReply(const std::string& text, long status) {
    HttpHelper::getInstance()->addRequest(
        "http://127.0.0.1:3000/api/fuzz", platform::HttpMethod::Post, nullptr,
        [](const std::string&) {}, true);
    headlessGame().http.answerLast(status, text);
}

// A channel that forgets itself in the headless game when a screen closes it.
class HeadlessChannel : public FakeSocketIOClient {
public:
    HeadlessChannel(platform::SocketIODelegate* delegate, FakeSocketIOClient*& slot)
        : FakeSocketIOClient(delegate), _slot(slot) {
        // The slot is the game's channel pointer, through which realtimeMessage finds the open
        // channel.
        _slot = this;
    }
    ~HeadlessChannel() override {
        // When one channel replaces another, the new one may have filled the slot before the old
        // one is destroyed; the old one must then leave it alone.
        if (_slot == this) {
            _slot = nullptr;
        }
    }

private:
    // A reference to the pointer itself, so the channel can clear it; the slot must outlive the
    // channel.
    FakeSocketIOClient*& _slot;
};

void realtimeMessage(const std::string& text) {
    SocketIOHelper* helper = SocketIOHelper::getInstance();
    HeadlessGame& game = headlessGame();
    // A screen run by an earlier input may have closed the channel, so it is opened again here.
    if (game.channel == nullptr) {
        helper->init("http://127.0.0.1:3000/1");
    }
    // Set on each call, so that the value left by an earlier input does not decide how this
    // message is taken.
    helper->_expectedAction = "accept_all";
    if (game.channel != nullptr) {
        game.channel->message(text);
    }
}

// Shows the screen, answers its request with the text, then every Facebook read it made and
// every download it started (banners, icons, photos) with the same text.
void browseScreen(engine::Scene* scene, const std::string& text) {
    showScene(scene);
    answerRequests(text);
    FakeFacebookBridge& facebook = headlessGame().facebook;
    // Takes begin() afresh each time, since an answer can change the pending reads and a kept
    // iterator could be left dangling.
    while (!facebook.pending.empty()) {
        facebook.answer(facebook.pending.begin()->first, 0, text);
    }
    // An answer can lead to further requests, which answerRequests leaves for its next call. Five
    // rounds bound that chain, with a frame before each to let the screen act on the last answers.
    for (int round = 0; round < 5; ++round) {
        frame();
        answerRequests(text);
    }
}

// The friend list signs in, then every Graph page it asks for (friends who play, then invitable
// ones) is answered with the text, until it asks no more; its rows are then built.
void friendListPages(const std::string& text) {
    showScene(FriendListState::createScene());
    FakeFacebookBridge& facebook = headlessGame().facebook;
    // All pages get the same text, so one that names a next page would lead to itself without end;
    // eight answers are the limit.
    for (int pages = 0; pages < 8 && !facebook.pending.empty(); ++pages) {
        facebook.answer(facebook.pending.rbegin()->first, 0, text);
    }
    // Reads left over at the limit are dropped, or a later handler would answer them as its own.
    facebook.pending.clear();
    frame();
    frame();
    frame();
}

// A screen opened by its route, every request and Graph read it makes answered with the text,
// a few rounds deep, so that the replies it reads and the screens it leads to run too.
void screenReplies(navigation::Route route, const std::string& text) {
    // Removes the scenes that earlier inputs pushed, so they do not pile up under the one opened
    // now.
    engine::Director::getInstance()->popToRootScene();
    navigation::replace(route);
    frame();
    FakeFacebookBridge& facebook = headlessGame().facebook;
    // Each round answers the Graph reads, then the HTTP requests, and then advances half a second,
    // so timers and transitions get 4 * 0.5 = 2 simulated seconds in which to ask for more.
    for (int round = 0; round < 4; ++round) {
        while (!facebook.pending.empty()) {
            facebook.answer(facebook.pending.rbegin()->first, 0, text);
        }
        answerRequests(text);
        engine::Director::getInstance()->advance(0.5);
    }
}

// The match set-up in a mode, against player 1002.
void matchupReplies(int mode, const std::string& text) {
    // The route carries no arguments, so the match is described in World before the screen opens.
    // These values stay there after the handler returns.
    World* world = World::getInstance();
    world->_gameMode = mode;
    world->_gameId = "1024";
    world->_opponentId = "1002";
    world->_opponentNameShort = "Siti K.";
    world->_topicName = "Tata Surya";
    screenReplies(navigation::Route::Matchup, text);
}

} // namespace

// The table is built on the first call and lasts until the program exits, so the reference stays
// valid. The handlers capture nothing; what one leaves in World or the director is what the next
// one starts from.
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
             // A runtime_error, from unpacking or from parsing, counts as a refused payload. Any
             // other exception still gets out and ends the run.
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
                 // The same value serves as both arguments first; then its "times" member, if
                 // there is one, is the second, so an input can give the two different shapes.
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
             // The helper may have made no read, and rbegin() of an empty container must not be
             // dereferenced.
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
             // Cleared so that the screen does not start from the menu data of an earlier input.
             World::getInstance()->_mainMenuData.clear();
             showScene(MainMenuState::createScene());
             answerRequests(text);
             frame();
             // Answers the requests that the first answers and the frame after them led to.
             answerRequests(text);
         }},
        {"cached menu, an invitation refused",
         [](const std::string& text) {
             removeCachedInvitation(text, "1001");
         }},
        {"Graph login",
         [](const std::string& text) {
             // The desktop bridge itself runs here over the fake HTTP client, in place of the fake
             // bridge, so its own handling of the login replies gets the text.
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
        {"subtopics",
         [](const std::string& text) {
             World::getInstance()->_topicName = "Tata Surya";
             browseScreen(SubTopicSelectState::createScene(), text);
         }},
        {"ranking",
         [](const std::string& text) {
             World::getInstance()->_topicName = "Tata Surya";
             browseScreen(RangkingScreen::createScene(), text);
         }},
        {"player info",
         [](const std::string& text) {
             World::getInstance()->_infoUserId = "900001";
             browseScreen(UserInfoState::createScene(), text);
         }},
        {"friend page",
         [](const std::string& text) {
             friend_list::readFriendPage(text, "__after_id", 0, "");
         }},
        {"results row outcome",
         [](const std::string& text) {
             // The result is not needed, but text() is called so that choosing the wording runs as
             // well as the reading.
             static_cast<void>(ReportResult::read(text).text());
         }},
        {"friend invite answer",
         [](const std::string& text) {
             friend_list::readInvitedFriend(text);
         }},
        {"login",
         [](const std::string& text) {
             screenReplies(navigation::Route::Login, text);
         }},
        {"match set-up, a stored game",
         [](const std::string& text) {
             matchupReplies(1, text);
         }},
        {"match set-up, a live challenge",
         [](const std::string& text) {
             matchupReplies(2, text);
         }},
        {"match set-up, a new challenge",
         [](const std::string& text) {
             matchupReplies(3, text);
         }},
        {"stored result",
         [](const std::string& text) {
             World::getInstance()->_showSavedResult = true;
             World::getInstance()->_gameId = "1024";
             screenReplies(navigation::Route::Result, text);
             // World outlives this handler, so the flag is put back for the inputs that follow.
             World::getInstance()->_showSavedResult = false;
         }},
    };
    return handlers;
}

HeadlessGame& headlessGame() {
    // Built once and never deleted, so the pointers handed to the services and the channels'
    // reference to made->channel stay valid until the program exits.
    static HeadlessGame* game = [] {
        auto* made = new HeadlessGame();
        quiet();
        engine::Director* director = engine::Director::getInstance();
        director->reset();
        // Comes before the atlas is loaded, whose path is relative to this root.
        engine::FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) +
                                                          "/resources");
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ui/ui_atlas.json");
        // The root scene that screenReplies pops back to.
        director->runWithScene(engine::Scene::create());
        registerScreenRoutes();
        platform::services().http = &made->http;
        platform::services().facebook = &made->facebook;
        // Uses the captured pointer because calling headlessGame() from here could re-enter the
        // initialisation of its own static, which is undefined behaviour.
        platform::services().connectSocket = [made](const std::string&,
                                                    platform::SocketIODelegate* delegate,
                                                    const std::map<std::string, std::string>&) {
            return std::make_unique<HeadlessChannel>(delegate, made->channel);
        };
        // Comes after connectSocket is set, so that the helper gets a HeadlessChannel and not a
        // real connection.
        SocketIOHelper::getInstance()->init("http://127.0.0.1:3000/1");
        return made;
    }();
    return *game;
}

void showScene(engine::Scene* scene) {
    // The frame that follows lets the new scene start and make its requests before the caller
    // answers them.
    engine::Director::getInstance()->replaceScene(scene);
    frame();
}

void answerRequests(const std::string& text) {
    FakeHttpClient& http = headlessGame().http;
    // The list is taken out before the loop, because an answer may send new requests and adding to
    // the list being walked could invalidate the iteration. Those new ones wait for the next call.
    const auto sent = std::move(http.sent);
    // A moved-from container is valid but its content is unspecified, so it is emptied explicitly.
    http.sent.clear();
    for (const auto& request : sent) {
        http.answer(request, 200, text);
    }
}

void frame() {
    engine::Director::getInstance()->advance(1.0 / 60);
}

} // namespace fuzz
