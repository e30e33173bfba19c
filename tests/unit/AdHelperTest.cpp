/*
 * Checks how AdHelper turns its calls into plugin calls, how it reads the list of internal ads,
 * and what the JSON lines plugin writes to disk. The helper tests put recording plugins behind the
 * shared services, call the helper, then compare the recorded strings. Because the helper is a
 * singleton, the fixture resets its plugin pointers, switch and ad list before each test.
 */
#include "services/AdHelper.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/plugin/JsonLinesPlugin.h"
#include "platform/plugin/PluginManager.h"
#include "support/RecordingPlugin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class AdHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto adsPlugin = std::make_unique<RecordingPlugin>();
        auto analyticsPlugin = std::make_unique<RecordingPlugin>();
        // The raw pointers are taken before the unique_ptrs are moved into the manager; from then
        // on the manager owns the plugins and these only observe them.
        ads = adsPlugin.get();
        analytics = analyticsPlugin.get();
        plugins.registerPlugin("AdsAdmob", std::move(adsPlugin));
        plugins.registerPlugin("AnalyticsGoogle", std::move(analyticsPlugin));
        platform::services().plugins = &plugins;
        helper = AdHelper::getInstance();
        // Clearing both pointers puts the helper back in its state before initAdmob and
        // initAnalytics, whatever an earlier test left behind.
        helper->_ads = nullptr;
        helper->_analytics = nullptr;
        helper->_adsEnabled = true;
        helper->_internalAds.clear();
    }
    void TearDown() override {
        // The helper and the services outlive the fixture, so their pointers must be dropped
        // before the plugin manager goes with it.
        helper->_ads = nullptr;
        helper->_analytics = nullptr;
        platform::services().plugins = nullptr;
    }

    platform::PluginManager plugins;
    RecordingPlugin* ads = nullptr;
    RecordingPlugin* analytics = nullptr;
    AdHelper* helper = nullptr;
};

TEST_F(AdHelperTest, InitAdmobConfiguresThePlugin) {
    helper->initAdmob();
    ASSERT_EQ(ads->calls.size(), 2u);
    EXPECT_EQ(ads->calls[0],
              "configDeveloperInfo|AdmobID=" + platform::Settings::current().adUnitId);
    EXPECT_EQ(ads->calls[1], "setDebugMode|true");
    // The parameters stored here are the ones showFullAdmob hands over below, where they appear as
    // "AdmobType=2".
    EXPECT_EQ(helper->_adParams, (platform::PluginParams{{"AdmobType", "2"}}));

    helper->showFullAdmob();
    EXPECT_EQ(ads->calls.back(), "showAds|AdmobType=2|0");
    helper->_adsEnabled = false;
    helper->showFullAdmob();
    // Two configuration calls and the first showAds make three; a second advert would make four.
    EXPECT_EQ(ads->calls.size(), 3u) << "ads switched off by the login reply show nothing";
}

TEST_F(AdHelperTest, EventsGoToAnalyticsActionLabelCategory) {
    // The analytics plugin is already registered, but the helper has not fetched it yet, so this
    // event is dropped and not kept for later.
    helper->logEvent("Sejarah", "Page View", "Sejarah");
    EXPECT_TRUE(analytics->calls.empty()) << "nothing before initAnalytics";

    helper->initAnalytics();
    // The helper takes category, action, label, while the plugin receives action, label, category:
    // "MainMenu Screen" goes in first and comes out last.
    helper->logEvent("MainMenu Screen", "Promo Banner Clicked", "Promo 1");
    helper->logScreenView("MainMenu");
    EXPECT_EQ(
        analytics->calls,
        (std::vector<std::string>{"logEventWithAction|Promo Banner Clicked|Promo 1|MainMenu Screen",
                                  "logScreenView|MainMenu"}));
}

TEST_F(AdHelperTest, MissingPluginsDoNothing) {
    // An empty manager makes each lookup return null, so the init calls leave the helper's
    // pointers null and the later calls must cope with that.
    platform::PluginManager empty;
    platform::services().plugins = &empty;
    helper->initAdmob();
    helper->initAnalytics();
    helper->showFullAdmob();
    helper->logEvent("a", "b", "c");
    EXPECT_EQ(helper->_ads, nullptr);
    EXPECT_EQ(helper->_analytics, nullptr);
    EXPECT_EQ(empty.loadPlugin("AdsAdmob"), nullptr);
}

TEST_F(AdHelperTest, ParseInternalAds) {
    rapidjson::Document doc;
    doc.Parse(R"([
        {"index":"1","url":"http://c/banner1.png@http://promo/1"},
        {"index":"2","url":"no-at-sign"},
        {"index":"x","url":"http://c/zero.png@http://promo/0@extra"},
        {"index":"1","url":"http://c/banner1b.png@http://promo/1b"},
        {"index":3,"url":"http://c/three.png@http://promo/3"},
        "junk", {"url": 5}
    ])");
    // Traced in order: "1" stores banner1, "2" is skipped for want of an "@", "x" counts as 0 and
    // stores zero.png, the second "1" replaces banner1, and the numeric 3 falls to key 0 and
    // replaces zero.png. The last two items add nothing, which leaves keys 0 and 1.
    helper->parseInternalAds(doc);
    using Ads = std::map<int, std::pair<std::string, std::string>>;
    EXPECT_EQ(helper->_internalAds, (Ads{{0, {"http://c/three.png", "http://promo/3"}},
                                         {1, {"http://c/banner1b.png", "http://promo/1b"}}}))
        << "a numeric index is not a string: index 0, overwriting the earlier 0";
    doc.Parse(R"({"index":"1"})");
    // A document that is an object and not an array leaves the two stored ads as they were.
    helper->parseInternalAds(doc);
    EXPECT_EQ(helper->_internalAds.size(), 2u);
}

TEST(JsonLinesPlugin, AppendsOneRecordPerCall) {
    // The process id in the name keeps test processes running at the same time from sharing one
    // file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("plugins-" + std::to_string(getpid()) + ".jsonl"))
                                 .string();
    std::remove(path.c_str());
    {
        // The inner scope destroys the plugin before the file is read, so nothing it wrote can
        // still sit in a buffer.
        platform::JsonLinesPlugin plugin("AdsAdmob", path);
        plugin.showAds({{"AdmobType", "2"}}, 0);
        plugin.callFuncWithParam("logEventWithAction", {"Page \"View\"", "Séjarah", "x"});
        EXPECT_EQ(plugin.callStringFuncWithParam("anything", {}), "");
    }
    std::ifstream in(path);
    std::vector<rapidjson::Document> records;
    for (std::string line; std::getline(in, line);) {
        records.emplace_back();
        records.back().Parse(line.c_str());
        // Each line must parse by itself, which also proves that the quotes inside "Page \"View\""
        // were escaped.
        ASSERT_FALSE(records.back().HasParseError()) << line;
    }
    // The string call counts too: it returns an empty string but still leaves a record.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_STREQ(records[0]["plugin"].GetString(), "AdsAdmob");
    EXPECT_STREQ(records[0]["call"].GetString(), "showAds");
    EXPECT_STREQ(records[0]["params"]["AdmobType"].GetString(), "2");
    EXPECT_EQ(records[0]["position"].GetInt(), 0);
    EXPECT_STREQ(records[1]["args"][0].GetString(), "Page \"View\"");
    EXPECT_STREQ(records[1]["args"][1].GetString(), "Séjarah");
    std::remove(path.c_str());
}

} // namespace
