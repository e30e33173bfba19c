#pragma once

#include "engine/2d/Node.h"
#include "platform/net/socketio/SocketIOClient.h"

#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <string>

// The live match channel: joins the game, sends the client's actions, turns the server's
// messages into changes of World and custom events, and keeps asking for an expected message
// until it arrives or the wait is given up.
//
// Beyond these: "sync_jawaban" and "continue_game" may name their round ("round", kept in
// _lastAnswerRound and _lastContinueRound, -1 when absent), and "opponent_left" (the server
// ended the match because the opponent's channel was gone too long) is taken whatever is
// expected: it stores the result as "game_saved" does, raises "opponent_left" and shows the
// opponent-left screen.
class SocketIOHelper : public platform::SocketIODelegate, public engine::Node {
public:
    static constexpr const char* ACTION_CLIENT[] = {"confirmAck",       "joinGame",
                                                    "startSyncTime",    "fetchUnsentMsg",
                                                    "confirmStartGame", "startGame"};
    static constexpr const char* ACTION_SERVER[] = {"start_game",   "confirm_start_game",
                                                    "sync_jawaban", "continue_game",
                                                    "game_saved",   "load_game_data"};

    // The host's challenge was left for later by the challenged player; taken whatever is
    // expected, like "sync_jawaban", and raised as this custom event.
    static constexpr const char* CHALLENGE_DECLINED = "challenge_declined";
    // Custom event: the server closed the channel for good (refused the join of a game that is
    // off, or disconnected it); not raised for disconnect().
    static constexpr const char* CHANNEL_CLOSED = "game_channel_closed";

    static SocketIOHelper* getInstance();

    using engine::Node::init;
    // Opens the channel of a game; its handshake names the player (World::_userId) and the
    // token of his Facebook login, which the server checks.
    void init(const std::string& url);
    void disconnect();
    void sendEventMessage(const std::string& event, const std::string& json);
    void sendMessage(const std::string& json);
    void expectActionFromServer(const std::string& action);
    void clearExpectingAction();
    void onGetMessage(platform::SocketIOClient& client, const std::string& text);
    void parseJawaban(const rapidjson::Value& object);
    void onConfirmStartGameNotif();
    // Pushes the opponent-left screen over the running one, unless it is shown already.
    static void showOpponentLeft();
    // The server's answer to a join: one that names an "error" (the game is not the player's, or
    // it is over) sends the player back to the main menu.
    void onSocketIoJoined(const std::string& json);
    // The channel makes no requests through the request layer: there is nothing to cancel.
    void clearHttpRequests() {}

    void onMessage(platform::SocketIOClient& client, const std::string& text) override;

    platform::SocketIOClient* _client = nullptr;
    bool _joined = false;
    std::string _expectedAction;
    int _refetchCount = 0;
    int _lastAnswerRound = -1;
    int _lastContinueRound = -1;
    int _refetchLimit = 120;
    float _refetchInterval = 2.0f;
    std::map<std::string, std::string> _responseFor = {{"joinGame", "confirm_start_game"},
                                                       {"confirmStartGame", "load_game_data"},
                                                       {"startGame", "start_game"}};

private:
    SocketIOHelper() = default;
    void onSubscribed();
    void reconnect();
    void onRefetchTick();
    std::string playerMessage() const;

    std::unique_ptr<platform::SocketIOClient> _channel;
};
