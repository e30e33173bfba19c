/*
 * Exercises the typed key-value store through its single shared instance: set, read with a
 * fallback, test, remove. Because that instance outlives each test, the fixture clears it on both
 * sides.
 */
#include "engine/base/Configuration.h"

#include <gtest/gtest.h>

using engine::Configuration;

namespace {

class ConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override { config->clear(); }
    void TearDown() override { config->clear(); }
    Configuration* config = Configuration::getInstance();
};

TEST_F(ConfigurationTest, AbsentOrMistypedKeysGiveTheDefault) {
    EXPECT_TRUE(config->getBool("music_on", true));
    config->setValue("music_on", false);
    EXPECT_FALSE(config->getBool("music_on", true));
    // The stored bool is not converted: reading it as an int yields 7, as a string "x".
    EXPECT_EQ(config->getInt("music_on", 7), 7);
    EXPECT_EQ(config->getString("music_on", "x"), "x");

    config->setValue("count", 3);
    config->setValue("name", std::string("budi"));
    EXPECT_EQ(config->getInt("count", 0), 3);
    EXPECT_EQ(config->getString("name", ""), "budi");
    EXPECT_TRUE(config->has("count"));
    config->remove("count");
    EXPECT_FALSE(config->has("count"));
    EXPECT_EQ(config->getInt("count", -1), -1);
}

} // namespace
