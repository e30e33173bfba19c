/*
 * Common ground for tests of the match screens: builders for question data in the server's form,
 * and a fixture that puts fakes in place of network, Facebook, sound and ads. A test opens a
 * screen, finds the request it sent, answers it through the fixture and then looks at texts,
 * sounds or the route that was opened. Realtime messages go in through the channel pointer, which
 * is set when the code under test connects. World is a singleton, so the fixture fills its match
 * fields anew for each test, and the services must be taken out again after the screens are gone.
 */
#pragma once

#include "core/Base64.h"
#include "core/Tools.h"
#include "engine/audio/Audio.h"
#include "engine/ui/TextBMFont.h"
#include "platform/Services.h"
#include "services/AdHelper.h"
#include "services/HttpHelper.h"
#include "services/SocketIOHelper.h"
#include "support/FakeFacebookBridge.h"
#include "support/FakeHttpClient.h"
#include "support/FakeSocketIOClient.h"
#include "support/RecordingAudioEngine.h"
#include "support/RecordingPlugin.h"
#include "support/RouteProbe.h"
#include "support/ScreenTest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace matchtest {

// The payload form of the game server: Base64 of a zlib stream.
inline std::string packed(const std::string& json) {
    const std::string z = Tools::getInstance()->compress_string(json, 6);
    // The length comes from size() because a zlib stream can hold zero bytes.
    return base64_encode(reinterpret_cast<const unsigned char*>(z.data()),
                         static_cast<unsigned>(z.size()));
}

// One question with four answers "<id>-0" to "<id>-3", the first one right.
inline std::string question(const std::string& id, const std::string& image = "") {
    // Id and image are put in without escaping, so they must not hold quotes or backslashes. The
    // id "q0" gives the text "Soal q0" and answers from "Jawaban q0-0" to "Jawaban q0-3".
    std::string json = R"({"_id":")" + id + R"(","text":"Soal )" + id + R"(","img":")" + image +
                       R"(","answers":[)";
    for (int i = 0; i < 4; ++i) {
        json += std::string(i ? "," : "") + R"({"_id":")" + id + "-" + std::to_string(i) +
                R"(","text":"Jawaban )" + id + "-" + std::to_string(i) + R"(","correct":)" +
                (i == 0 ? "true" : "false") + "}";
    }
    return json + "]}";
}

// Ids run from q0 upwards, and the image goes to the first question alone. The text starts with
// "[", which lets a caller cut it off with substr(1) and put a question of its own in front.
inline std::string questionSet(int count, const std::string& firstImage = "") {
    std::string json = "[";
    for (int i = 0; i < count; ++i) {
        json += std::string(i ? "," : "") + question("q" + std::to_string(i), i ? "" : firstImage);
    }
    return json + "]";
}

// A match screen under test: the fake HTTP client, realtime channel and Facebook bridge, a
// recording audio engine and ads plug-in, and probes for the main menu and the screens a match
// screen opens.
class MatchScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        platform::services().http = &http;
        platform::services().facebook = &facebook;
        platform::services().connectSocket = [this](const std::string& url,
                                                    platform::SocketIODelegate* delegate,
                                                    const std::map<std::string, std::string>&) {
            // The URLs are kept in the order of connecting, so a test can check where and how
            // often a screen connected.
            channelUrls.push_back(url);
            auto client = std::make_unique<FakeSocketIOClient>(delegate);
            // The caller owns the client. This bare pointer follows the latest one and is valid
            // only as long as its owner keeps it.
            channel = client.get();
            return client;
        };
        engine::setAudioEngine(&audio);
        AdHelper::getInstance()->_ads = &ads;
        AdHelper::getInstance()->_analytics = &analytics;
        for (auto route : {navigation::Route::MainMenu, navigation::Route::Options}) {
            probe(route);
        }
        // Clears what an earlier match may have left in World. _gameMode, _isRealtime and the
        // points are not set here, so a test that depends on them sets them itself.
        World* w = world;
        w->_userId = "1001";
        w->_userNameShort = "Budi S.";
        w->_opponentId = "2002";
        w->_opponentNameShort = "Siti A.";
        w->_topicName = "Tata Surya";
        w->_gameId.clear();
        w->_userPhotoUrl.clear();
        w->_userCoverUrl.clear();
        w->_opponentPhotoUrl.clear();
        w->_userPangkat = "Pelajar";
        w->_opponentPangkat = "Pemula";
        w->_questionIds.clear();
        w->_opponentAnswers.clear();
        w->_opponentTimes.clear();
        w->_showSavedResult = false;
    }
    void TearDown() override {
        // The connection and the screens are closed while the fakes are still in place. The
        // pointers to them are cleared afterwards, before the fixture's members are destroyed.
        SocketIOHelper::getInstance()->disconnect();
        director->reset();
        HttpHelper::getInstance()->destroy();
        platform::services().http = nullptr;
        platform::services().facebook = nullptr;
        platform::services().connectSocket = nullptr;
        engine::setAudioEngine(nullptr);
        AdHelper::getInstance()->_ads = nullptr;
        AdHelper::getInstance()->_analytics = nullptr;
        ScreenTest::TearDown();
    }

    void probe(navigation::Route route) { support::probeRoute(route); }
    bool shows(navigation::Route route) {
        return support::runningProbe() == navigation::routeName(route);
    }

    // The last request whose URL holds the text, or null.
    std::shared_ptr<platform::HttpRequest> sentTo(const std::string& part) {
        // Searched from the newest back, so after a retry the later request is the one that gets
        // the answer.
        for (auto it = http.sent.rbegin(); it != http.sent.rend(); ++it) {
            if ((*it)->url.find(part) != std::string::npos) {
                return *it;
            }
        }
        return nullptr;
    }
    int countSentTo(const std::string& part) const {
        return static_cast<int>(std::count_if(http.sent.begin(), http.sent.end(), [&](auto& r) {
            return r->url.find(part) != std::string::npos;
        }));
    }
    // Answers the last request to the URL part; fails the test when there is none.
    void reply(const std::string& part, const std::string& body, long status = 200) {
        auto request = sentTo(part);
        // ASSERT leaves this function but not the test that called it, which goes on with the
        // failure recorded.
        ASSERT_NE(request, nullptr) << "no request to " << part;
        http.answer(request, status, body);
        // One frame lets the screen act on the answer before the test looks at it.
        frame();
    }
    std::string textOf(const std::string& namePath) {
        auto* text = dynamic_cast<engine::ui::TextBMFont*>(support::findWidget(namePath));
        // The marker names the path, so a failed comparison tells which widget was not there.
        return text ? text->getString() : "<missing " + namePath + ">";
    }
    bool played(const std::string& call) const {
        // Compares the whole recorded call, arguments included.
        return std::find(audio.calls.begin(), audio.calls.end(), call) != audio.calls.end();
    }
    int effectCount(const std::string& file) const {
        return static_cast<int>(std::count_if(audio.calls.begin(), audio.calls.end(), [&](auto& c) {
            // A match at position 0 means "starts with". The space after the file name keeps a
            // longer name with the same beginning from being counted.
            return c.rfind("playEffect " + file + " ", 0) == 0;
        }));
    }
    void advance(double seconds) {
        // Rounds to whole frames at 60 a second: 0.1 seconds is 6.5 cut to 6 frames. Single frames
        // let timers and actions run in their usual steps instead of one long one.
        for (int frames = static_cast<int>(seconds * 60.0 + 0.5); frames > 0; --frames) {
            frame();
        }
    }

    World* world = World::getInstance();
    FakeHttpClient http;
    FakeFacebookBridge facebook;
    // Null until something connects, so a test has to open the channel before it sends a message.
    FakeSocketIOClient* channel = nullptr;
    std::vector<std::string> channelUrls;
    RecordingAudioEngine audio;
    RecordingPlugin ads;
    RecordingPlugin analytics;
};

} // namespace matchtest
