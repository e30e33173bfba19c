/*
 * Runs the socket channel of a match and drives its start as a chain of requests and awaited
 * answers. init() opens the channel, the "connect" handler sends "joinGame", and
 * sendEventMessage() looks up in _responseFor which action has to come back. Incoming text goes
 * through onMessage() to onGetMessage(), which filters it against _expectedAction, acknowledges
 * it, updates World and then raises a custom event. While an answer is awaited, a repeating timer
 * asks for it again until _refetchLimit is reached. There is one expectation at a time, so a new
 * one replaces the old.
 */
#include "services/SocketIOHelper.h"

#include "core/Tools.h"
#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "flow/Navigation.h"
#include "platform/Services.h"
#include "services/FacebookHelper.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <stdexcept>

namespace {

// Scheduling and unscheduling must share this key and the same target, or an old timer would keep
// ticking.
constexpr const char* kRefetchKey = "socketio_refetch";

// Builds a flat object whose values are all strings: {{"action", "all"}} becomes {"action":"all"}.
// The writer escapes quotes and control characters. The text is copied into the returned string
// because the buffer dies with this call.
std::string jsonText(std::initializer_list<std::pair<const char*, std::string>> members) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    for (const auto& [key, value] : members) {
        w.Key(key);
        w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    }
    w.EndObject();
    return buffer.GetString();
}

void dispatch(const char* event) {
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(event);
}

} // namespace

SocketIOHelper* SocketIOHelper::getInstance() {
    static SocketIOHelper* instance = [] {
        auto* helper = new SocketIOHelper();
        helper->engine::Node::init();
        return helper;
    }();
    return instance;
}

std::string SocketIOHelper::playerMessage() const {
    World* world = World::getInstance();
    return jsonText(
        {{"userId", world->_userId}, {"side", world->getPlayerSide()}, {"gameId", world->_gameId}});
}

void SocketIOHelper::init(const std::string& url) {
    // A channel still open belongs to an earlier game: close it first.
    disconnect();
    const auto& connect = platform::services().connectSocket;
    if (!connect) {
        return;
    }
    const std::map<std::string, std::string> auth = {
        {"userId", World::getInstance()->_userId},
        {"token", FacebookHelper::getInstance()->getAccessToken()}};
    // Passing `this` as the delegate routes incoming text to onMessage(). _channel owns the client
    // and _client is only a view of it, so the two must change together.
    _channel = connect(url, this, auth);
    _client = _channel.get();
    if (!_client) {
        return;
    }
    _client->on("connect",
                [this](platform::SocketIOClient&, const std::string&) { onSubscribed(); });
    // disconnect() runs before the event, so listeners already find _client null and the wait
    // cancelled.
    _client->on("disconnect", [this](platform::SocketIOClient&, const std::string&) {
        disconnect();
        dispatch(CHANNEL_CLOSED);
    });
    _client->on("reconnect",
                [this](platform::SocketIOClient&, const std::string&) { reconnect(); });
}

// Resets _joined along with the channel, so that the next channel can send its own "joinGame".
// Without a client it does nothing, which lets init() call it unconditionally.
void SocketIOHelper::disconnect() {
    if (!_client) {
        return;
    }
    _client->disconnect();
    clearExpectingAction();
    // The client may be reporting from inside one of its handlers: destroy it after this frame.
    std::shared_ptr<platform::SocketIOClient> retired(std::move(_channel));
    // Once this function returns, the lambda holds the last reference and the client dies with it.
    // A shared_ptr keeps the lambda copyable, which a captured unique_ptr would not.
    engine::Director::getInstance()->performInMainThread([retired] {});
    _client = nullptr;
    _joined = false;
}

// A channel that reports "connect" more than once joins only the first time.
void SocketIOHelper::onSubscribed() {
    if (_joined) {
        return;
    }
    sendEventMessage("joinGame", playerMessage());
    _joined = true;
}

void SocketIOHelper::reconnect() {
    sendEventMessage("fetchUnsentMsg", jsonText({{"action", "all"}}));
}

// The wait is set before the emit, so an answer cannot arrive ahead of its expectation. With the
// default table "confirmStartGame" waits for "load_game_data", while "confirmAck" has no entry and
// leaves a running wait alone.
void SocketIOHelper::sendEventMessage(const std::string& event, const std::string& json) {
    auto response = _responseFor.find(event);
    if (response != _responseFor.end()) {
        expectActionFromServer(response->second);
    }
    if (_client) {
        _client->emit(event, json);
    }
}

// Bypasses _responseFor: raw text never starts a wait.
void SocketIOHelper::sendMessage(const std::string& json) {
    if (_client) {
        _client->send(json);
    }
}

void SocketIOHelper::expectActionFromServer(const std::string& action) {
    _refetchCount = 0;
    _expectedAction = action;
    // The helper is in no scene: its timer runs unpaused on the director's scheduler.
    getScheduler()->unschedule(kRefetchKey, this);
    getScheduler()->schedule([this](float) { onRefetchTick(); }, this, kRefetchKey,
                             _refetchInterval, engine::Scheduler::REPEAT_FOREVER, _refetchInterval,
                             false);
}

// With an empty expectation, onGetMessage() lets through just the unasked actions and messages
// that name no action.
void SocketIOHelper::clearExpectingAction() {
    _expectedAction.clear();
    _refetchCount = 0;
    getScheduler()->unschedule(kRefetchKey, this);
}

void SocketIOHelper::onRefetchTick() {
    if (_expectedAction.empty()) {
        return;
    }
    // With the defaults of 120 and 2 seconds, ticks 1 to 119 ask again and tick 120 gives up,
    // about 240 seconds after the wait began. Giving up stops the timer but keeps _expectedAction,
    // so a late answer is still accepted.
    ++_refetchCount;
    if (_refetchCount < _refetchLimit) {
        if (_client) {
            _client->emit("fetchUnsentMsg", jsonText({{"action", _expectedAction}}));
        }
        return;
    }
    getScheduler()->unschedule(kRefetchKey, this);
    showOpponentLeft();
}

void SocketIOHelper::showOpponentLeft() {
    engine::Director* director = engine::Director::getInstance();
    // A push takes effect at the frame's next switch point: one pushed this frame is not
    // running yet.
    static std::uint64_t pushedInFrame = ~std::uint64_t{0};
    // Both the refetch timer and an "opponent_left" message can lead here. The frame number
    // catches a second call in the same frame, and the route check catches calls in later frames.
    // The initial value, the largest 64-bit number, matches no real frame.
    if (pushedInFrame == director->getTotalFrames() ||
        navigation::isRunning(navigation::Route::ConnectionTimeout)) {
        return;
    }
    pushedInFrame = director->getTotalFrames();
    navigation::push(navigation::Route::ConnectionTimeout);
}

namespace {

// A whole number member, -1 when absent or not one.
int roundOf(const rapidjson::Value& object) {
    // A "round" of 3 gives 3, while "3" in quotes or 3.0 gives -1, because IsInt() accepts only
    // numbers written as whole and fitting an int. FindMember() needs `object` to be a JSON
    // object.
    auto round = object.FindMember("round");
    return round != object.MemberEnd() && round->value.IsInt() ? round->value.GetInt() : -1;
}

} // namespace

void SocketIOHelper::onMessage(platform::SocketIOClient& client, const std::string& text) {
    onGetMessage(client, text);
}

// Overwrites every field even when a member is missing, so nothing from the previous answer
// survives: no usable "time" gives 0, and "isHost" counts only as a literal true.
void SocketIOHelper::parseJawaban(const rapidjson::Value& object) {
    World* world = World::getInstance();
    world->_opponentLastAnswer = engine::json::text(object, {"jawaban"});
    auto time = object.FindMember("time");
    world->_opponentLastTime = time != object.MemberEnd() && time->value.IsNumber()
                                   ? static_cast<float>(time->value.GetDouble())
                                   : 0.0f;
    auto isHost = object.FindMember("isHost");
    world->_opponentIsHost = isHost != object.MemberEnd() && isHost->value.IsTrue();
    _lastAnswerRound = roundOf(object);
}

void SocketIOHelper::onConfirmStartGameNotif() {
    sendEventMessage("confirmStartGame", playerMessage());
}

void SocketIOHelper::onSocketIoJoined(const std::string& json) {
    rapidjson::Document doc;
    // A reply that does not parse, or is null, leaves the player where they are.
    if (engine::json::parseQuietly(doc, json) && !doc.IsNull() &&
        engine::json::member(doc, "error")) {
        navigation::replace(navigation::Route::MainMenu);
    }
}

void SocketIOHelper::onGetMessage(platform::SocketIOClient&, const std::string& text) {
    Tools* tools = Tools::getInstance();
    // The payload may arrive as a quoted JSON string, so its escaped quotes are turned back into
    // plain ones before parsing.
    std::string unwrapped = text;
    tools->stripDoubleQuotes(unwrapped);
    tools->replaceAll(unwrapped, "\\\"", "\"");

    rapidjson::Document doc;
    if (!engine::json::parse(doc, unwrapped, "realtime message")) {
        return;
    }
    const std::string action = doc.IsObject() ? engine::json::text(doc, {"action"}) : "";
    const bool unasked =
        action == "sync_jawaban" || action == CHALLENGE_DECLINED || action == "opponent_left";
    // "accept_all" opens the filter to whatever comes next. Otherwise a repeated answer is dropped
    // here without an acknowledgement: the first "start_game" clears the expectation, so a second
    // one no longer matches.
    if (_expectedAction != "accept_all" && !unasked && action != _expectedAction) {
        return;
    }
    // A question payload that does not decode is dropped unacknowledged, like a damaged message:
    // the expectation stays, so the server is asked for it again.
    std::string questions;
    if (action == "load_game_data") {
        try {
            questions = tools->uncompressBase64(engine::json::text(doc, {"soal"}));
        } catch (const std::runtime_error&) {
            return;
        }
    }
    // The end of the match leaves nothing to wait for.
    if (!unasked || action == "opponent_left") {
        // Has to happen before the branches below: "confirm_start_game" sends "confirmStartGame",
        // which starts the wait for "load_game_data", and clearing later would cancel that new
        // wait. An opponent's "sync_jawaban" leaves the current wait running.
        clearExpectingAction();
    }
    if (!action.empty()) {
        sendEventMessage("confirmAck", jsonText({{"action", action}}));
    }

    World* world = World::getInstance();
    if (action == "confirm_start_game") {
        onConfirmStartGameNotif();
    } else if (action == "load_game_data") {
        world->_opponentId = engine::json::text(doc, "id-" + world->getOpponentSide());
        if (doc.HasMember("topic") && doc["topic"].IsString()) {
            world->_topicName = doc["topic"].GetString();
        }
        const std::vector<std::string> images = world->parseSoal(questions);
        world->_isRealtime = true;
        // World is filled before the event goes out, so listeners can read the new match from it.
        // The image list from parseSoal() decides whether pictures have to be loaded first.
        dispatch(images.empty() ? "show_opponent_face" : "load_image_from_server");
    } else if (action == "start_game") {
        dispatch("matchup_start_countdown");
    } else if (action == "sync_jawaban") {
        parseJawaban(doc);
        dispatch("sync_jawaban");
    } else if (action == CHALLENGE_DECLINED) {
        dispatch(CHALLENGE_DECLINED);
    } else if (action == "continue_game") {
        _lastContinueRound = doc.IsObject() ? roundOf(doc) : -1;
        dispatch("continue_game");
    } else if (action == "game_saved" || action == "opponent_left") {
        world->_headToHeadScore = engine::json::text(doc, {"h2hScore"});
        int xp = 0;
        tools->String2Int(engine::json::text(doc, "total_xp_" + world->getPlayerSide()), xp);
        world->_totalXp = xp;
        world->setPangkat(engine::json::text(doc, {"player_a_pangkat"}),
                          engine::json::text(doc, {"player_b_pangkat"}));
        dispatch(action.c_str());
        if (action == "opponent_left") {
            showOpponentLeft();
        }
    }
}
