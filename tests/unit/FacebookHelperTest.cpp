/*
 * Checks the requests FacebookHelper builds and the maps it hands to its callbacks, with a fake
 * bridge standing in for the network. Each request returns an id; the test looks up the path and
 * parameters under that id in bridge.pending, then plays the reply itself through bridge.answer,
 * where 0 means success and another code a failure. The fixture registers the bridge in
 * platform::services() for the length of one test, and the last test runs with no bridge
 * registered.
 */
#include "services/FacebookHelper.h"
#include "platform/Services.h"
#include "support/FakeFacebookBridge.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Map = std::map<std::string, std::string>;

// The bridge is a member, so each test starts with no pending requests of its own, while the
// helper is fetched through getInstance() and not owned here.
class FacebookHelperTest : public ::testing::Test {
protected:
    void SetUp() override { platform::services().facebook = &bridge; }
    // Runs before the members are destroyed, so the service table never keeps a pointer to a
    // bridge that is gone.
    void TearDown() override { platform::services().facebook = nullptr; }

    FakeFacebookBridge bridge;
    FacebookHelper* helper = FacebookHelper::getInstance();
};

TEST_F(FacebookHelperTest, GetFBDataAsksForTheFieldsAndParsesTheUser) {
    std::optional<Map> result;
    const int id = helper->getFBData("1001", 86, 86, [&](const Map& m) { result = m; });
    // Stops the test on an unknown id, because the lookups below expect an entry to be there.
    ASSERT_EQ(bridge.pending.count(id), 1u);
    EXPECT_EQ(bridge.pending[id].path, "/1001");
    EXPECT_EQ(
        bridge.pending[id].params,
        (Map{{"fields", "id,first_name,last_name,location,cover,picture.width(86).height(86)"}}));

    bridge.answer(id, 0, R"({"id":"1001","first_name":"Dewi","last_name":"Lestari",
        "location":{"id":"9","name":"Bandung, Indonesia"},
        "cover":{"source":"https://graph/cover/1001.png"},
        "picture":{"data":{"url":"https://graph/pic/1001.png"}}})");
    ASSERT_TRUE(result);
    // The last name is cut to its initial, "Lestari" to "L.", and the location ends before its
    // comma, "Bandung, Indonesia" to "Bandung". The user id is not passed on.
    EXPECT_EQ(*result, (Map{{"name", "Dewi L."},
                            {"location", "Bandung"},
                            {"cover", "https://graph/cover/1001.png"},
                            {"picture", "https://graph/pic/1001.png"}}));
}

TEST_F(FacebookHelperTest, AUserIdIsOneGraphPathSegment) {
    // A slash or a space inside the id is percent-encoded, so "100001/friends" stays one segment
    // and does not ask for another node. Both reads have to build the same path.
    const std::pair<const char*, const char*> cases[] = {
        {"100001/friends", "/100001%2Ffriends"},
        {"a b", "/a%20b"},
        {"..", "/.."},
    };
    for (const auto& [userId, path] : cases) {
        EXPECT_EQ(bridge.pending[helper->getFBData(userId, 50, 50, [](const Map&) {})].path, path);
        EXPECT_EQ(bridge.pending[helper->getPropicData(userId, 50, 50, [](const Map&) {})].path,
                  path);
    }
}

TEST_F(FacebookHelperTest, ParseFBDataJSONEdgeCases) {
    // An empty or absent last name leaves the first name alone, without a dot. A location that is
    // absent or whose name is not a string becomes "Bumi", while an absent cover or picture
    // address leaves its key out. Text that is not a JSON object gives a map with the error entry
    // alone.
    const std::pair<const char*, Map> cases[] = {
        {R"({"first_name":"Budi","last_name":""})", {{"name", "Budi"}, {"location", "Bumi"}}},
        {R"({"first_name":"Budi","last_name":"Santoso","location":{"name":"Jakarta"}})",
         {{"name", "Budi S."}, {"location", "Jakarta"}}},
        {R"({"first_name":"Budi","location":{"name":7},"cover":{},"picture":{"data":{}}})",
         {{"name", "Budi"}, {"location", "Bumi"}}},
        {"not json", {{"error", FacebookHelper::FB_DATA_ERROR}}},
        {"[1]", {{"error", FacebookHelper::FB_DATA_ERROR}}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(helper->parseFBDataJSON(text), expected) << text;
    }
}

TEST_F(FacebookHelperTest, FailuresOfTheTwoReads) {
    std::optional<Map> data;
    // A non-zero code reaches the caller through the same callback as data does, as a map with an
    // "error" entry, so callers must look for that key.
    bridge.answer(helper->getFBData("7", 50, 50, [&](const Map& m) { data = m; }), 190,
                  "{\"error\":{}}");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, (Map{{"error", "Fail getting data from facebook"}}));

    int calls = 0;
    bridge.answer(helper->getPropicData("7", 50, 50, [&](const Map&) { ++calls; }), 1, "");
    EXPECT_EQ(calls, 0) << "a failed picture read never calls back";

    std::optional<Map> picture;
    const int id = helper->getPropicData("7", 50, 60, [&](const Map& m) { picture = m; });
    EXPECT_EQ(bridge.pending[id].params, (Map{{"fields", "picture.width(50).height(60)"}}));
    bridge.answer(id, 0, R"({"picture":{"data":{"url":"http://g/7.png"}}})");
    EXPECT_EQ(*picture, (Map{{"picture", "http://g/7.png"}}));
}

TEST_F(FacebookHelperTest, DroppedCallbacksNeverArrive) {
    int calls = 0;
    const int a = helper->getFBData("1", 50, 50, [&](const Map&) { ++calls; });
    const int b = helper->getFBData("2", 50, 50, [&](const Map&) { ++calls; });
    const int c = helper->getFBData("3", 50, 50, [&](const Map&) { ++calls; });
    // Dropping one id or a list of ids makes the bridge refuse the later answer, and request c
    // shows that the others stay alive. Its "{}" still counts as a reply, so calls ends at 1.
    helper->deleteRequestCallback(a);
    helper->deleteRequestCallbacks({b});
    EXPECT_FALSE(bridge.answer(a, 0, "{}"));
    EXPECT_FALSE(bridge.answer(b, 0, "{}"));
    EXPECT_TRUE(bridge.answer(c, 0, "{}"));
    EXPECT_EQ(calls, 1);
    helper->getFBData("4", 50, 50, [&](const Map&) { ++calls; });
    helper->clearRequestCallbacks();
    EXPECT_TRUE(bridge.pending.empty());
}

// Uses TEST and not the fixture, whose SetUp would register a bridge.
TEST(FacebookHelperWithoutBridge, DoesNothing) {
    platform::services().facebook = nullptr;
    FacebookHelper* helper = FacebookHelper::getInstance();
    // With no bridge the request returns -1 as its id and the callback does not run, not even with
    // an error map.
    EXPECT_EQ(helper->getFBData("1", 50, 50, [](const Map&) { FAIL(); }), -1);
    EXPECT_FALSE(helper->isLoggedIn());
    EXPECT_EQ(helper->getAccessToken(), "");
}

} // namespace
