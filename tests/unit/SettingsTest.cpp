/*
 * Checks how connection settings are filled in layers: defaults from the build, single values set
 * by name, and overrides read from environment variables. Both ways of changing a setting report a
 * bad value by returning false and filling the error text.
 */
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Settings, DefaultsComeFromTheBuild) {
    const platform::Settings s = platform::Settings::defaults();
    EXPECT_FALSE(s.gameServerHost.empty());
    EXPECT_FALSE(s.contentServerHost.empty());
    EXPECT_EQ(s.pushPort, "8800");
    EXPECT_NE(s.nonceSeed, 0u);
}

TEST(Settings, SetChecksNamesAndValues) {
    platform::Settings s = platform::Settings::defaults();
    std::string error;
    EXPECT_TRUE(s.set("game_server_host", "10.0.0.5", &error));
    EXPECT_EQ(s.gameServerHost, "10.0.0.5");
    // 4294967295 is 2^32 - 1, the largest 32-bit value; one more is refused below instead of
    // wrapping to 0.
    EXPECT_TRUE(s.set("nonce_seed", "4294967295", &error));
    EXPECT_EQ(s.nonceSeed, 4294967295u);

    const std::pair<const char*, const char*> bad[] = {
        {"nonce_seed", "4294967296"}, {"nonce_seed", "-1"}, {"nonce_seed", "12x"},
        {"nonce_seed", ""},           {"push_port", "0"},   {"push_port", "70000"},
        {"no_such_setting", "x"},
    };
    for (const auto& [name, value] : bad) {
        // Cleared each time, so that a message left by the previous pair cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(s.set(name, value, &error)) << name << "=" << value;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(s.nonceSeed, 4294967295u) << "a refused value changes nothing";
}

TEST(Settings, EnvironmentOverrides) {
    platform::Settings s = platform::Settings::defaults();
    setenv("BRENVIA_CONTENT_SERVER_HOST", "cdn.local:8080", 1);
    setenv("BRENVIA_PUSH_PORT", "9900", 1);
    std::string error;
    EXPECT_TRUE(s.applyEnvironment(&error)) << error;
    EXPECT_EQ(s.contentServerHost, "cdn.local:8080");
    EXPECT_EQ(s.pushPort, "9900");

    setenv("BRENVIA_NONCE_SEED", "seed", 1);
    EXPECT_FALSE(s.applyEnvironment(&error));
    EXPECT_NE(error.find("BRENVIA_NONCE_SEED"), std::string::npos);
    EXPECT_EQ(error.find("seed\""), std::string::npos) << "the value of a secret is not echoed";
    // setenv() changes the whole process, so the variables are removed for the tests that run
    // later in it. A failed EXPECT does not leave the test, so these lines are still reached.
    unsetenv("BRENVIA_CONTENT_SERVER_HOST");
    unsetenv("BRENVIA_PUSH_PORT");
    unsetenv("BRENVIA_NONCE_SEED");
}

} // namespace
