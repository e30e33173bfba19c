#include "app/CommandLine.h"
#include "app/Script.h"

#include "engine/ui/Button.h"
#include "engine/ui/LayoutLoader.h"
#include "support/ScreenTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool parse(std::vector<const char*> args, app::Options& options, std::string& error) {
    args.insert(args.begin(), "brenvia");
    return app::parseCommandLine(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(CommandLineTest, EveryFlag) {
    app::Options options;
    std::string error;
    ASSERT_TRUE(parse({"--headless", "--size", "1080x1920", "--user", "100002", "--push-message",
                       R"({"action":"challenge"})", "--script", "s.txt", "--screenshot-dir", "out",
                       "--frames", "120"},
                      options, error))
        << error;
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.width, 1080);
    EXPECT_EQ(options.height, 1920);
    EXPECT_EQ(options.user, "100002");
    EXPECT_EQ(options.pushMessage, R"({"action":"challenge"})");
    EXPECT_EQ(options.scriptFile, "s.txt");
    EXPECT_EQ(options.screenshotDir, "out");
    EXPECT_EQ(options.frames, 120);

    app::Options defaults;
    ASSERT_TRUE(parse({}, defaults, error));
    EXPECT_FALSE(defaults.headless);
    EXPECT_EQ(defaults.width, 600);
    EXPECT_EQ(defaults.height, 854);
}

TEST(CommandLineTest, BadFlagsAreRefusedWithAReason) {
    const std::vector<std::vector<const char*>> cases = {
        {"--size", "600"},   {"--size", "0x854"}, {"--size", "600x99999"},
        {"--size", "axb"},   {"--frames", "-1"},  {"--frames", "1e3"},
        {"--colour", "red"}, {"--user"},          {"stray"},
    };
    for (const auto& args : cases) {
        app::Options options;
        std::string error;
        EXPECT_FALSE(parse(args, options, error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

TEST(ScriptParseTest, StepsWaitTimesAndErrors) {
    std::vector<app::ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(app::parseScript("# sign in\n"
                                 "wait-widget rootPanel/loginScreen/login_button 5\n"
                                 "tap rootPanel/loginScreen/login_button\n\n"
                                 "wait-text Selamat datang\n"
                                 "sleep 1.5\n"
                                 "back\n"
                                 "screenshot menu_1\n"
                                 "login-as 100002\n",
                                 steps, error))
        << error;
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[0].verb, "wait-widget");
    EXPECT_EQ(steps[0].argument, "rootPanel/loginScreen/login_button");
    EXPECT_EQ(steps[0].seconds, 5.0);
    EXPECT_EQ(steps[0].line, 2);
    EXPECT_EQ(steps[2].argument, "Selamat datang") << "a text with blanks and no time";
    EXPECT_EQ(steps[2].seconds, app::DEFAULT_WAIT_SECONDS);
    EXPECT_EQ(steps[3].seconds, 1.5);
    EXPECT_EQ(steps[6].argument, "100002");

    for (const char* bad :
         {"jump 3", "tap", "sleep soon", "back now", "screenshot ../etc/x", "sleep 99999"}) {
        steps.clear();
        EXPECT_FALSE(app::parseScript(bad, steps, error)) << bad;
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
    }
}

class ScriptRunnerTest : public ScreenTest {};

TEST_F(ScriptRunnerTest, StepsWaitForTheScreenAndAFailedWaitSaysWhatWasThere) {
    engine::ui::Widget* root = engine::ui::LayoutLoader::loadString(
        R"({"atlases":["ui/ui_atlas.json"],"root":{"name":"p","size":[600,854],"children":[
            {"type":"Button","name":"go","position":[300,400],"size":[200,80],
             "normal":{"frame":"kotak.png"},"scale9":true,"visible":false,
             "title":{"text":"Mulai","font":"Brenvia_fin/centrale_bold.fnt"}}]}})",
        "test");
    ASSERT_NE(root, nullptr);
    scene->addChild(root);
    auto* go = dynamic_cast<engine::ui::Button*>(support::findWidget("p/go"));
    int taps = 0;
    go->addClickEventListener([&](engine::ui::Widget*) { ++taps; });

    std::vector<app::ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(app::parseScript("tap p/go 2\nwait-text Selesai 1\n", steps, error));
    app::ScriptRunner runner(steps, {});
    EXPECT_EQ(runner.tick(director->getTotalTime()), app::ScriptRunner::Status::Running);
    frame();
    go->setVisible(true);
    EXPECT_EQ(runner.tick(director->getTotalTime()), app::ScriptRunner::Status::Running);
    frame();
    EXPECT_EQ(taps, 1) << "the tap waited until the button showed";

    app::ScriptRunner::Status status = app::ScriptRunner::Status::Running;
    for (int i = 0; i < 70 && status == app::ScriptRunner::Status::Running; ++i) {
        frame();
        status = runner.tick(director->getTotalTime());
    }
    ASSERT_EQ(status, app::ScriptRunner::Status::Failed);
    EXPECT_NE(runner.failure().find("script line 2 (wait-text Selesai 1)"), std::string::npos);
    EXPECT_NE(runner.failure().find("\"Mulai\""), std::string::npos) << runner.failure();
}

} // namespace
