/*
 * Runs forty player processes in twenty matches and compares three accounts of each game: the
 * player's own report, the opponent's report and what the server stored. The test starts the
 * proxy, asks it for one port a match, starts the processes and waits for all of them. It then
 * groups their reports by game id and logs in as each player to read the stored result. The
 * comparison starts only if every process ended well and reported a game.
 */
#include "DevServerFixture.h"
#include "e2e/ProgramRun.h"
#include "interop/support/DevPasswords.h"
#include "services/HttpHelper.h"

#include <rapidjson/document.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Twenty live matches between processes of the game's own classes (live_match_player), played
// at once. In each match one side reaches the server through the test's fault proxy
// (fault_proxy.js: every chunk delayed 0-800 ms in order, the realtime channel cut once in
// mid-match and let back), the other side straight. Every device's points, total and headline
// must be the server's stored game, and each device's opponent points the other device's own.
class FaultProxyInteropTest : public DevServerFixture {
protected:
    // A bot never comes: every search is paired with the other player of its match.
    std::string matchBotAfter() const override { return "120"; }

    // The proxy goes before the server it forwards to. Failures are looked at after the base
    // TearDown, so one raised there also keeps the players' logs.
    void TearDown() override {
        proxy.stop();
        DevServerFixture::TearDown();
        if (!HasFailure()) {
            std::filesystem::remove_all(logs);
        }
    }

    // What the server holds for the user about the game: {"player_a_score","player_b_score"}.
    rapidjson::Document stored(const std::string& user, const std::string& gameId) {
        // A fresh login supplies the nonce for the single request that follows. It is made once
        // the user's own process has ended.
        const std::string token = devLogin(user, "public_profile");
        const auto login = request(
            mainBase() + "/api/login/user/" + user + "/token/" + token + "/regid/null", "POST");
        rapidjson::Document doc;
        doc.Parse(login.body.c_str());
        const std::string nonce =
            doc.IsObject() && doc.HasMember("nonce") && doc["nonce"].IsString()
                ? doc["nonce"].GetString()
                : "";
        const auto hash = HttpHelper::generateNonce(nonce, platform::Settings::current().nonceSeed);
        const auto result =
            request(mainBase() + "/api/loadresultdata/player/" + user + "/" + gameId, "POST",
                    "{\"nonce\":\"" + std::to_string(hash) + "\"}");
        rapidjson::Document out;
        out.Parse(result.body.c_str());
        // An EXPECT, since the function must return a document; a failed reply then shows up in
        // the score checks too.
        EXPECT_EQ(result.statusCode, 200) << user << " " << gameId << ": " << result.body;
        return out;
    }

    // Takes a Value, so it serves whole documents as well as parts of them; a missing key or one
    // of another type gives "".
    static std::string text(const rapidjson::Value& doc, const char* key) {
        return doc.IsObject() && doc.HasMember(key) && doc[key].IsString() ? doc[key].GetString()
                                                                           : "";
    }
    // -1 marks a missing number, so it cannot be taken for a score of 0.
    static int number(const rapidjson::Value& doc, const char* key) {
        return doc.IsObject() && doc.HasMember(key) && doc[key].IsInt() ? doc[key].GetInt() : -1;
    }

    interop::NodeProcess proxy;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // logs.
    std::filesystem::path logs =
        std::filesystem::temp_directory_path() / ("brenvia-fault-" + std::to_string(::getpid()));
};

TEST_F(FaultProxyInteropTest, TwentyLiveMatchesThroughDelaysAndACutAgreeWithTheServer) {
    constexpr int kMatches = 20;
    ASSERT_TRUE(proxy.start("../interop_game/fault_proxy.js", {std::to_string(server.port())}))
        << proxy.error();
    rapidjson::Document ports;
    // The reply is an array of ports, one for each match, so that each match has its own way
    // through the proxy.
    ports.Parse(e2e::httpGet(proxy.port(), "/open?count=" + std::to_string(kMatches)).c_str());
    ASSERT_TRUE(ports.IsArray() && ports.Size() == kMatches);
    std::filesystem::create_directories(logs);

    const char* subtopics[] = {"Tata Surya",        "Tubuh Manusia",  "Warna dan Cahaya",
                               "Aritmetika",        "Geometri",       "Pecahan",
                               "Bendera Negara",    "Ibu Kota Dunia", "Nusantara",
                               "Sejarah Indonesia", "Sejarah Dunia",  "Penemu dan Ilmuwan",
                               "Peribahasa",        "Bahasa Inggris", "Tata Bahasa",
                               "Sepak Bola",        "Bulu Tangkis",   "Olimpiade"};
    constexpr int kSubtopics = sizeof(subtopics) / sizeof(subtopics[0]);
    std::vector<std::unique_ptr<e2e::ProgramRun>> players;
    std::vector<std::string> users;
    for (int m = 0; m < kMatches; ++m) {
        // Matches beyond the subtopics start once the first ones have paired.
        if (m == kSubtopics) {
            pumpUntil([] { return false; }, 6.0);
        }
        for (int side = 0; side < 2; ++side) {
            // Each match takes two neighbouring ids: match 0 has 100001 and 100002, match 19 has
            // 100039 and 100040.
            const std::string user = std::to_string(100001 + 2 * m + side);
            // Side 0 goes through the proxy port of its match, side 1 straight to the server. The
            // push port is the server's own for both.
            const int port = side == 0 ? ports[m].GetInt() : server.port();
            std::ostringstream command;
            command << LIVE_MATCH_PLAYER << " --user " << user << " --port " << port
                    << " --push-port " << pushPort << " --subtopic '" << subtopics[m % kSubtopics]
                    << "' --seed " << (7 * m + side + 1) << " --password "
                    << interop::devPassword(user);
            auto run = std::make_unique<e2e::ProgramRun>();
            ASSERT_TRUE(run->start(command.str(), logs / (user + ".log")));
            players.push_back(std::move(run));
            users.push_back(user);
        }
    }

    // Each device's line, by game.
    std::map<std::string, std::vector<std::shared_ptr<rapidjson::Document>>> games;
    for (std::size_t i = 0; i < players.size(); ++i) {
        // An EXPECT, so that every process is waited for and each one that failed is named with
        // the end of its output.
        EXPECT_EQ(players[i]->finish(180), 0) << users[i] << ":\n" << players[i]->tail();
        auto line = std::make_shared<rapidjson::Document>();
        const std::string output = players[i]->output();
        // Finds the last "user" in the output and goes back to the brace before it, so earlier log
        // lines with braces do no harm. The rest of the output is parsed as one document, so the
        // report must come last and no nested object may stand before its "user" key.
        line->Parse(output.substr(output.rfind('{', output.rfind("\"user\""))).c_str());
        if (!line->IsObject() || !line->HasMember("gameId")) {
            ADD_FAILURE() << users[i] << " reported no game:\n" << players[i]->tail();
            continue;
        }
        games[text(*line, "gameId")].push_back(line);
    }
    // With a player missing, the comparisons below would only add errors that follow from it.
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(games.size(), static_cast<std::size_t>(kMatches));

    for (const auto& [gameId, devices] : games) {
        SCOPED_TRACE("game " + gameId);
        ASSERT_EQ(devices.size(), 2u) << "both players of the match";
        // Both devices are checked in turn, each time with the other one as the opponent.
        for (int d = 0; d < 2; ++d) {
            const rapidjson::Document& me = *devices[d];
            const rapidjson::Document& other = *devices[1 - d];
            const std::string user = text(me, "user");
            SCOPED_TRACE("device of " + user);
            const rapidjson::Document result = stored(user, gameId);
            const int mine = number(me, "player");
            const int theirs = number(me, "opponent");
            // No answer lost or counted twice: the device's points are its own taps' points,
            // the other device scored the same, and the server stored the same.
            int tapped = 0;
            for (const auto& round : me["rounds"].GetArray()) {
                tapped += number(round, "points");
            }
            EXPECT_EQ(mine, tapped);
            EXPECT_EQ(theirs, number(other, "player"));
            // A win adds 90, a draw 45 and a defeat nothing, on top of 35 for both sides. With 120
            // points against 100 the totals are 120 + 35 + 90 = 245 and 100 + 35 = 135; at 100
            // each both have 180.
            const int bonus = mine > theirs ? 90 : mine == theirs ? 45 : 0;
            EXPECT_EQ(text(me, "total"), std::to_string(mine + 35 + bonus));
            // The stored game is read from the side of the user who asks: player_a is this device
            // for both players, whichever side it had in the match.
            EXPECT_EQ(text(result, "player_a_score"), std::to_string(mine + 35 + bonus));
            EXPECT_EQ(text(result, "player_b_score"), std::to_string(theirs + 35 +
                                                                     (theirs > mine    ? 90
                                                                      : mine == theirs ? 45
                                                                                       : 0)));
            EXPECT_EQ(text(me, "headline"), mine > theirs    ? "Kamu Menang"
                                            : mine == theirs ? "Seri"
                                                             : "Kamu Kalah");
        }
    }
    // Asked after all players have ended and while the proxy still runs. Without this count the
    // scores could agree simply because no channel had been cut.
    rapidjson::Document cuts;
    cuts.Parse(e2e::httpGet(proxy.port(), "/cuts").c_str());
    ASSERT_TRUE(cuts.IsArray());
    EXPECT_EQ(cuts.Size(), static_cast<rapidjson::SizeType>(kMatches))
        << "one cut of the channel in every match";
}

} // namespace
