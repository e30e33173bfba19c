#include "ProgramFixture.h"

#include <cstdlib>

namespace e2e {

// Two players live: Rizky K. (100005) waits in the main menu; Agus S. (100003) challenges him
// from the friend list; the popup comes through the push stream, both play six rounds seeing
// each other's answers arrive, and their results agree with each other and with the server.
void ProgramFixture::playLive(const std::string& mode, Endpoint hostAt, Endpoint guestAt) {
    if (mode == "xvfb") {
        ASSERT_TRUE(startDisplay());
    }
    ProgramRun guest;
    ProgramRun host;
    guest.start(command("100005", "live_guest.script", mode, "guest", "", guestAt),
                shots / "guest.log");
    ASSERT_TRUE(guest.waitForOutput("menu.png", 60)) << "the guest never reached the menu:\n"
                                                     << guest.tail();
    host.start(command("100003", "live_host.script", mode, "host", "", hostAt), shots / "host.log");
    const int hostStatus = host.finish(240);
    const int guestStatus = guest.finish(60);
    ASSERT_EQ(hostStatus, 0) << "host (Agus S.):\n" << host.tail();
    ASSERT_EQ(guestStatus, 0) << "guest (Rizky K.):\n" << guest.tail();

    // Each saw the other's points grow during the match to what the other's result shows.
    EXPECT_EQ(shown(host, "skor1"), shown(host, "poin_value1"));
    EXPECT_EQ(shown(host, "skor2"), shown(guest, "poin_value1"));
    EXPECT_EQ(shown(guest, "skor2"), shown(host, "poin_value1"));

    const rapidjson::Document asHost = stored("100003", "100005");
    const rapidjson::Document asGuest = stored("100005", "100003");
    ASSERT_FALSE(HasFailure());
    const rapidjson::Value& hostResult = asHost["result"];
    const rapidjson::Value& guestResult = asGuest["result"];
    const int hostTotal = std::atoi(shown(host, "total_value1").c_str());
    const int guestTotal = std::atoi(shown(guest, "total_value1").c_str());
    EXPECT_EQ(shown(host, "total_value1"), member(hostResult, "player_a_score"));
    EXPECT_EQ(shown(guest, "total_value1"), member(hostResult, "player_b_score"));
    EXPECT_EQ(member(guestResult, "player_a_score"), member(hostResult, "player_b_score"));
    for (const ProgramRun* run : {&host, &guest}) {
        const int points = std::atoi(shown(*run, "poin_value1").c_str());
        const int end = std::atoi(shown(*run, "bonus_akhir_value1").c_str());
        const int win = std::atoi(shown(*run, "bonus_menang_value1").c_str());
        EXPECT_EQ(end, 35);
        EXPECT_EQ(std::atoi(shown(*run, "total_value1").c_str()), points + end + win);
    }
    if (hostTotal != guestTotal) {
        const bool hostWon = hostTotal > guestTotal;
        EXPECT_EQ(shown(host, "label_menang"), hostWon ? "Kamu Menang" : "Kamu Kalah");
        EXPECT_EQ(shown(guest, "label_menang"), hostWon ? "Kamu Kalah" : "Kamu Menang");
        EXPECT_EQ(member(hostResult, "head2head_score"), hostWon ? "1-0" : "0-1");
    } else {
        EXPECT_EQ(shown(host, "label_menang"), shown(guest, "label_menang"));
    }
    // Head-to-head, titles and levels as each side sees them.
    EXPECT_EQ(shown(host, "score_akhir_1") + "-" + shown(host, "score_akhir_2"),
              member(hostResult, "head2head_score"));
    EXPECT_EQ(shown(guest, "score_akhir_1") + "-" + shown(guest, "score_akhir_2"),
              member(guestResult, "head2head_score"));
    EXPECT_EQ(shown(host, "pangkat_0"), member(hostResult, "player_a_pangkat"));
    EXPECT_EQ(shown(host, "pangkat_1"), member(hostResult, "player_b_pangkat"));
    EXPECT_EQ(shown(guest, "pangkat_0"), member(guestResult, "player_a_pangkat"));
    EXPECT_EQ(shown(guest, "pangkat_1"), member(guestResult, "player_b_pangkat"));
    EXPECT_EQ(shown(host, "level"), member(asHost["info"], "totalLevel"));
    EXPECT_EQ(shown(guest, "level"), member(asGuest["info"], "totalLevel"));
    EXPECT_EQ(member(hostResult, "total_xp_a"), std::to_string(hostTotal));
    expectNotBlank(shots / "host" / "result.png");
    expectNotBlank(shots / "guest" / "popup.png");
}

} // namespace e2e
