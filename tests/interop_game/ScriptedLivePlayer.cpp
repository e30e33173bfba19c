/*
 * Plays one side of a live match as a chain of replies and messages, with no loop of its own.
 * Login leads to the search, the search to the channel, and from there each incoming action
 * decides the next step until the game is saved. REST calls share the latest nonce, which each
 * reply may renew, while the channel carries the acknowledgements and relayed answers. The first
 * failure is kept and ends the wait through finished().
 */
#include "ScriptedLivePlayer.h"

#include "core/Tools.h"
#include "engine/base/Director.h"
#include "platform/Settings.h"
#include "platform/net/socketio/BeastSocketIOClient.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <xxhash.h>

#include <stdexcept>

namespace {

// The question array must have exactly this size, and the save goes out when this many rounds are
// over.
constexpr int kRounds = 6;

std::string textOf(const rapidjson::Value& doc, const char* key) {
    return doc.IsObject() && doc.HasMember(key) && doc[key].IsString() ? doc[key].GetString() : "";
}

// Escapes the text and adds the quotes, so an answer such as 5" becomes "5\"" and cannot break the
// JSON built around it.
std::string quoted(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    return buffer.GetString();
}

// Given to the socket client so that its callbacks run in director frames, where the rest of this
// class works.
void postToMain(std::function<void()> f) {
    engine::Director::getInstance()->performInMainThread(std::move(f));
}

} // namespace

ScriptedLivePlayer::ScriptedLivePlayer(platform::HttpClient& http, std::string base,
                                       std::string userId)
    : _http(http), _base(std::move(base)), _userId(std::move(userId)) {
}

// The completions capture `this` and the channel has it as delegate, so both are cut off before
// the members go. Requests are not taken off the list when they finish, so those are cancelled
// too.
ScriptedLivePlayer::~ScriptedLivePlayer() {
    for (const auto& request : _requests) {
        _http.cancel(request);
    }
    if (_channel) {
        _channel->disconnect();
    }
}

std::string ScriptedLivePlayer::nonceBody() const {
    const auto hash =
        XXH32(_nonceSource.data(), _nonceSource.size(), platform::Settings::current().nonceSeed);
    return "{\"nonce\":\"" + std::to_string(hash) + "\"}";
}

// The nonce is hashed when the call is made, not when the reply arrives. A failed request ends in
// fail() and `then` is not called.
void ScriptedLivePlayer::post(const std::string& path,
                              std::function<void(const rapidjson::Document&)> then, bool nonce) {
    auto request = std::make_shared<platform::HttpRequest>();
    request->url = _base + path;
    request->method = platform::HttpMethod::Post;
    request->headers = {"Content-Type: application/json; charset=utf-8"};
    request->body = nonce ? nonceBody() : "";
    request->completion = [this, path, then = std::move(then)](platform::HttpRequest&,
                                                               platform::HttpResponse& response) {
        rapidjson::Document doc;
        doc.Parse(response.body.data(), response.body.size());
        // Stored before the status is checked, so a refusal that carries a nonce still renews it,
        // and before `then`, so a follow-up post already uses the new one.
        const std::string nonceText = textOf(doc, "nonce");
        if (!nonceText.empty()) {
            _nonceSource = nonceText;
        }
        if (response.statusCode != 200 || !doc.IsObject()) {
            fail(path + " answered " + std::to_string(response.statusCode) + ": " +
                 std::string(response.body.begin(), response.body.end()));
            return;
        }
        then(doc);
    };
    _requests.push_back(request);
    _http.send(request);
}

// The login goes out with an empty body, because there is no nonce yet; its reply brings the
// first.
void ScriptedLivePlayer::loginAndSearch(const std::string& token, const std::string& subtopic) {
    _token = token;
    post(
        "/api/login/user/" + _userId + "/token/" + token + "/regid/null",
        [this, subtopic](const rapidjson::Document&) { search(subtopic); }, false);
}

void ScriptedLivePlayer::search(const std::string& subtopic) {
    post("/api/matchmaking/topic/" + subtopic + "/player/" + _userId + "/name/Lawan_Uji/search",
         [this, subtopic](const rapidjson::Document& doc) {
             const std::string status = textOf(doc, "status");
             // "waiting" sends the same search again at once, with the nonce just received. There
             // is no limit on the tries here, so the caller's own timeout has to end them.
             if (status == "waiting") {
                 search(subtopic);
             } else if (status == "found") {
                 // These must be set before joinChannel(), which builds the channel's URL and the
                 // join message from them.
                 _gameId = textOf(doc, "gameId");
                 _side = textOf(doc, "side");
                 _opponentId = textOf(doc, "userIdLawan");
                 joinChannel();
             } else {
                 fail("search ended with \"" + status + "\"");
             }
         });
}

std::string ScriptedLivePlayer::ids() const {
    return "{\"userId\":" + quoted(_userId) + ",\"side\":" + quoted(_side) +
           ",\"gameId\":" + quoted(_gameId) + "}";
}

void ScriptedLivePlayer::joinChannel() {
    // The server lets a socket in with the player's development-login token.
    platform::SocketIOOptions options;
    options.auth = {{"userId", _userId}, {"token", _token}};
    _channel = std::unique_ptr<platform::SocketIOClient>(
        platform::BeastSocketIOClient::connect(_base + "/" + _gameId, this, postToMain, options));
    if (!_channel) {
        fail("no channel");
        return;
    }
    // Emits made before the join are queued by the client.
    emit("joinGame", ids());
}

void ScriptedLivePlayer::emit(const char* event, const std::string& json) {
    if (_channel) {
        _channel->emit(event, json);
    }
}

// Handles both message formats and acknowledges each named action before acting on it, even one it
// has no branch for. Messages without an action are dropped, and an error is recorded without an
// acknowledgement.
void ScriptedLivePlayer::onMessage(platform::SocketIOClient&, const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    // In the text format the payload is a JSON string that holds JSON, so it is parsed twice. The
    // copy is needed because the second parse replaces the value that GetString() points into.
    if (doc.IsString()) {
        const std::string inner = doc.GetString();
        doc.Parse(inner.c_str(), inner.size());
    }
    const std::string action = textOf(doc, "action");
    if (action.empty()) {
        return;
    }
    if (action == "error") {
        fail("channel error: " + textOf(doc, "error"));
        return;
    }
    emit("confirmAck", "{\"action\":" + quoted(action) + "}");
    if (action == "confirm_start_game") {
        emit("confirmStartGame", ids());
    } else if (action == "load_game_data") {
        rapidjson::Document questions;
        try {
            const std::string soal = Tools::getInstance()->uncompressBase64(textOf(doc, "soal"));
            questions.Parse(soal.c_str(), soal.size());
        } catch (const std::runtime_error& e) {
            fail(std::string("questions do not decode: ") + e.what());
            return;
        }
        if (!questions.IsArray() || questions.Size() != kRounds) {
            fail("not six questions");
            return;
        }
        // Answers are appended in question order, so the index equals the round as long as each
        // question has one answer marked correct.
        for (const auto& q : questions.GetArray()) {
            for (const auto& a : q["answers"].GetArray()) {
                if (a["correct"].IsBool() && a["correct"].GetBool()) {
                    _rightAnswers.push_back(textOf(a, "_id"));
                    _rightTexts.push_back(textOf(a, "text"));
                }
            }
        }
        // Sent after the answers are stored, since answerRound() ignores a round that has no
        // answer yet.
        emit("startGame", ids());
    } else if (action == "sync_jawaban") {
        answerRound();
    } else if (action == "continue_game") {
        // _round counts finished rounds from 0: the sixth message makes it 6 and triggers the
        // save. The equality keeps a further message from saving again.
        if (++_round == kRounds) {
            post("/api/rt/game/" + _gameId + "/player/" + _userId + "/side/" + _side + "/save",
                 [](const rapidjson::Document&) {});
        }
    } else if (action == "game_saved") {
        // Keeps the raw text as it came, which in the text format is still the quoted string. A
        // non-empty value makes finished() true.
        _saved = text;
    }
}

// The round opens through REST, then the answer goes to the server and to the opponent: the
// server measures the time between the two requests, within its tolerance of the relayed time.
void ScriptedLivePlayer::answerRound() {
    // A copy, because _round may move on before the reply to start_sync_time arrives.
    const int round = _round;
    // _answeredRound starts at -1, so round 0 passes; a second sync_jawaban in that round finds 0
    // <= 0 and returns. After six rounds, 6 >= 6 stops it as well.
    if (round <= _answeredRound || round >= static_cast<int>(_rightAnswers.size())) {
        return;
    }
    // Marked before the request goes out, so a repeated message cannot open the round twice while
    // the reply is pending.
    _answeredRound = round;
    const std::string base = "/api/game/" + _gameId + "/player/" + _userId + "/side/" + _side;
    post(base + "/start_sync_time", [this, round](const rapidjson::Document&) {
        // The opponent gets the answer's text, the server its id. The time is written as 0.250000,
        // and side "a" counts as host.
        emit("message", "{\"action\":\"sync_jawaban\",\"jawaban\":" + quoted(_rightTexts[round]) +
                            ",\"time\":" + std::to_string(ANSWER_SECONDS) +
                            ",\"isHost\":" + (_side == "a" ? "true" : "false") + "}");
        post("/api/realtime/true/game/" + _gameId + "/player/" + _userId + "/side/" + _side +
                 "/indexsoal/" + std::to_string(round) + "/jawaban/" + _rightAnswers[round],
             [](const rapidjson::Document&) {});
    });
}

// Later errors are often consequences of the first, so only that one is kept.
void ScriptedLivePlayer::fail(const std::string& why) {
    if (_error.empty()) {
        _error = why;
    }
}
