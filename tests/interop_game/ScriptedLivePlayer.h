#pragma once

#include "platform/net/http/HttpClient.h"
#include "platform/net/socketio/SocketIOClient.h"

#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The other player of a live match in a game interop test, where the game's own client plays
// one side: it speaks the game server's protocol over the real platform clients (REST with its
// own nonce, the Socket.IO channel), driven by replies and messages on the main thread, so any
// loop that runs director frames plays it.
//
// It looks for a random opponent, joins the game it is given, answers each round right away
// after the opponent's answer arrives (always the right answer, at a relayed time of
// ANSWER_SECONDS), saves after the last round and keeps the "game_saved" message.
class ScriptedLivePlayer : public platform::SocketIODelegate {
public:
    static constexpr double ANSWER_SECONDS = 0.25;

    ScriptedLivePlayer(platform::HttpClient& http, std::string base, std::string userId);
    ~ScriptedLivePlayer() override;

    // Signs in with a Graph development token, then searches on the subtopic (blanks as "_").
    void loginAndSearch(const std::string& token, const std::string& subtopic);

    bool finished() const { return !_saved.empty() || !_error.empty(); }
    const std::string& error() const { return _error; }
    const std::string& gameId() const { return _gameId; }
    const std::string& side() const { return _side; }
    const std::string& opponentId() const { return _opponentId; }
    // The "game_saved" message as it arrived ("" before).
    const std::string& savedMessage() const { return _saved; }
    // A blocking-free POST with the current nonce; the reply body goes to `then` on success.
    void post(const std::string& path, std::function<void(const rapidjson::Document&)> then,
              bool nonce = true);
    // The nonce body for a request made by the test itself.
    std::string nonceBody() const;

    void onMessage(platform::SocketIOClient&, const std::string& text) override;

private:
    void search(const std::string& subtopic);
    void joinChannel();
    void emit(const char* event, const std::string& json);
    void answerRound();
    void fail(const std::string& why);
    std::string ids() const;

    platform::HttpClient& _http;
    std::string _base;
    std::string _userId;
    std::string _token;
    std::string _nonceSource;
    std::string _gameId;
    std::string _side;
    std::string _opponentId;
    // The right answer of each round: its id and its text.
    std::vector<std::string> _rightAnswers;
    std::vector<std::string> _rightTexts;
    int _round = 0;
    int _answeredRound = -1;
    std::string _saved;
    std::string _error;
    std::unique_ptr<platform::SocketIOClient> _channel;
    std::vector<std::shared_ptr<platform::HttpRequest>> _requests;
};
