/*
 * Checks how the helper reacts to the answer to a join: only an object with an error member leads
 * back to the main menu.
 */
#include "services/SocketIOHelper.h"

#include "support/RouteProbe.h"
#include "support/ScreenTest.h"

#include <gtest/gtest.h>

namespace {

using SocketIOJoinTest = ScreenTest;

TEST_F(SocketIOJoinTest, AJoinAnsweredWithAnErrorGoesBackToTheMenu) {
    support::probeRoute(navigation::Route::MainMenu);
    SocketIOHelper* helper = SocketIOHelper::getInstance();
    // Includes the bare JSON string "error", which is not an object with that member.
    for (const char* answer : {"", "not json", "null", "[]", R"({"ok":true})", R"("error")"}) {
        helper->onSocketIoJoined(answer);
        frame();
        EXPECT_EQ(support::runningProbe(), "") << answer;
    }
    helper->onSocketIoJoined(R"({"error":"not a side of this game"})");
    frame();
    EXPECT_EQ(support::runningProbe(), "MainMenu");
}

} // namespace
