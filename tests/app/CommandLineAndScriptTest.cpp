/*
 * Checks what lets the game be driven from the command line: flags parsed into Options, script
 * text parsed into steps, and a ScriptRunner that carries the steps out on a live scene. The
 * runner tests build a small scene, parse a script, then alternate frame(), which moves clock and
 * scene, with tick(), which reads them, until the status leaves Running. A failed step ends the
 * run, so several scripts finish with a step meant to fail, whose message is then examined. The
 * loops are bounded, so a runner that never finishes fails an expectation instead of hanging.
 */
#include "app/CommandLine.h"
#include "app/Script.h"
#include "app/WindowTitle.h"

#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/actions/Actions.h"
#include "engine/platform/View.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "support/ScreenTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Puts the program name in front, as main would receive it, so that the tests list just the flags.
// The list is taken by value, which leaves the caller's own unchanged, and its size is read after
// the insertion so that the name is counted.
bool parse(std::vector<const char*> args, app::Options& options, std::string& error) {
    args.insert(args.begin(), "brenvia");
    return app::parseCommandLine(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(CommandLineTest, EveryFlag) {
    app::Options options;
    std::string error;
    // One size value fills two fields, 1080x1920 giving width 1080 and height 1920, while the push
    // message is JSON that must come through untouched.
    ASSERT_TRUE(parse({"--headless", "--size", "1080x1920", "--user", "100002", "--push-message",
                       R"({"action":"challenge"})", "--script", "s.txt", "--screenshot-dir", "out",
                       "--frames", "120", "--side", "right"},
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
    EXPECT_EQ(options.side, "right");

    // No flags at all is a valid command line: the parse succeeds and the window stays at the
    // default 600 x 854.
    app::Options defaults;
    ASSERT_TRUE(parse({}, defaults, error));
    EXPECT_FALSE(defaults.headless);
    EXPECT_EQ(defaults.width, 600);
    EXPECT_EQ(defaults.height, 854);
}

TEST(WindowTitleTest, NamesTheSignedInPlayer) {
    EXPECT_EQ(app::windowTitle("", ""), "Brenvia");
    // The first argument decides whether somebody is signed in; a name without it is left out of
    // the title.
    EXPECT_EQ(app::windowTitle("", "Player A"), "Brenvia") << "nobody signed in yet";
    // The separator is an en dash, U+2013, not a hyphen.
    EXPECT_EQ(app::windowTitle("100003", "Agus S."), "Brenvia \u2013 Agus S.");
}

TEST(CommandLineTest, BadFlagsAreRefusedWithAReason) {
    // The sizes fail for a missing half, a zero, a number that is too large and letters. The frame
    // counts fail for a sign and for 1e3, which a lenient number reader might take as 1 or as
    // 1000. The others are an unknown flag, a flag without its value, a stray word and a side that
    // is not accepted.
    const std::vector<std::vector<const char*>> cases = {
        {"--size", "600"},  {"--size", "0x854"}, {"--size", "600x99999"}, {"--size", "axb"},
        {"--frames", "-1"}, {"--frames", "1e3"}, {"--colour", "red"},     {"--user"},
        {"stray"},          {"--side", "top"},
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
    // Nine lines of text give seven steps, since the comment and the blank line produce none.
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[0].verb, "wait-widget");
    EXPECT_EQ(steps[0].argument, "rootPanel/loginScreen/login_button");
    EXPECT_EQ(steps[0].seconds, 5.0);
    // Lines are counted from 1 in the text itself, comments included, so the first step carries 2
    // and an error message points at the right place in the script.
    EXPECT_EQ(steps[0].line, 2);
    // The last word is not a number, so all the words after the verb belong to the text and the
    // default wait applies.
    EXPECT_EQ(steps[2].argument, "Selamat datang") << "a text with blanks and no time";
    EXPECT_EQ(steps[2].seconds, app::DEFAULT_WAIT_SECONDS);
    EXPECT_EQ(steps[3].seconds, 1.5);
    // A number that is the verb's own argument stays text and is not taken for a time.
    EXPECT_EQ(steps[6].argument, "100002");

    // Emptied so that the count of six below belongs to the second script alone.
    steps.clear();
    ASSERT_TRUE(app::parseScript("expect result/points \"120\" 5\n"
                                 "expect title \"Skor 1 - 0\"\n"
                                 "tap-text Tantang @ Rizky K.\n"
                                 "tap-text Mulai\n"
                                 "print result\n"
                                 "locate foto @ Rina W. 10\n",
                                 steps, error))
        << error;
    ASSERT_EQ(steps.size(), 6u);
    // The @ parts what is looked for from the text that picks its row, and a final number is the
    // time: "foto @ Rina W. 10" gives "foto", "Rina W." and 10 seconds. Blanks inside the row text
    // are kept.
    EXPECT_EQ(steps[5].argument, "foto");
    EXPECT_EQ(steps[5].value, "Rina W.");
    EXPECT_EQ(steps[5].seconds, 10.0);
    EXPECT_EQ(steps[0].argument, "result/points");
    EXPECT_EQ(steps[0].value, "120") << "a number in quotes is the text, the last one the time";
    EXPECT_EQ(steps[0].seconds, 5.0);
    // The quotes keep the closing 0 inside the text, where it might otherwise pass for a wait of
    // no seconds.
    EXPECT_EQ(steps[1].value, "Skor 1 - 0");
    EXPECT_EQ(steps[2].argument, "Tantang");
    EXPECT_EQ(steps[2].value, "Rizky K.");
    EXPECT_EQ(steps[3].argument, "Mulai");
    // Without an @ the value stays empty, which means that no row was named.
    EXPECT_EQ(steps[3].value, "");

    // The reasons differ: an unknown verb, a missing argument or name, a word after a verb that
    // takes none, a path where a plain picture name belongs, a sleep that is no number or too
    // long, a quote that is absent or not closed, nothing before the @, and measure-frames without
    // a count or with a count of zero.
    for (const char* bad :
         {"jump 3", "tap", "sleep soon", "back now", "screenshot ../etc/x", "sleep 99999",
          "expect title", "expect \"Menang\"", "expect title \"Menang", "tap-text @ Rizky", "print",
          "measure-frames PlayState", "measure-frames PlayState 0", "locate-text @ Rina"}) {
        steps.clear();
        EXPECT_FALSE(app::parseScript(bad, steps, error)) << bad;
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
    }
}

// Adds nothing of its own: scene, director and frame() come from ScreenTest.
class ScriptRunnerTest : public ScreenTest {};

TEST_F(ScriptRunnerTest, StepsWaitForTheScreenAndAFailedWaitSaysWhatWasThere) {
    // The button starts invisible, so the tap has something to wait for, and its title is the one
    // text that the later failure message can list.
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
    // No hooks are given, as neither tapping nor waiting for a text needs one here.
    app::ScriptRunner runner(steps, {});
    EXPECT_EQ(runner.tick(director->getTotalTime()), app::ScriptRunner::Status::Running);
    frame();
    go->setVisible(true);
    EXPECT_EQ(runner.tick(director->getTotalTime()), app::ScriptRunner::Status::Running);
    // Moved before the tap could go out, so the time of holding still has to be counted anew from
    // this position.
    go->setPosition({320, 400});
    frame();
    EXPECT_EQ(runner.tick(director->getTotalTime()), app::ScriptRunner::Status::Running);
    frame();
    EXPECT_EQ(taps, 0) << "no tap while the button moves";
    // Still for a tenth of a second: six frames.
    for (int i = 0; i < 7; ++i) {
        runner.tick(director->getTotalTime());
        frame();
    }
    // Exactly one: after the tap the runner goes on to its next step and does not press again in
    // the remaining rounds.
    EXPECT_EQ(taps, 1) << "the tap waited until the button showed and held still";

    app::ScriptRunner::Status status = app::ScriptRunner::Status::Running;
    // The wait lasts one second, which is 60 frames at the rate used above, so 70 rounds reach the
    // timeout with a few to spare.
    for (int i = 0; i < 70 && status == app::ScriptRunner::Status::Running; ++i) {
        frame();
        status = runner.tick(director->getTotalTime());
    }
    ASSERT_EQ(status, app::ScriptRunner::Status::Failed);
    // The message must name the script line and repeat the step, then list the texts that were on
    // screen in quotes, so that a failed run can be understood without watching it.
    EXPECT_NE(runner.failure().find("script line 2 (wait-text Selesai 1)"), std::string::npos);
    EXPECT_NE(runner.failure().find("\"Mulai\""), std::string::npos) << runner.failure();
}

// Where a pointer must press, in window pixels from the top left, once the control stands still
// inside the window; one below the window's edge is waited for.
TEST_F(ScriptRunnerTest, LocateSaysWhereAPointerPresses) {
    // The second button is 80 high and placed at y = -100, so no part of it reaches the page,
    // which begins at y = 0. Its step can end only by running out of time.
    engine::ui::Widget* root = engine::ui::LayoutLoader::loadString(
        R"({"atlases":["ui/ui_atlas.json"],"root":{"name":"p","size":[600,854],"children":[
            {"type":"Button","name":"go","position":[300,400],"size":[200,80],
             "normal":{"frame":"kotak.png"},"scale9":true},
            {"type":"Button","name":"low","position":[300,-100],"size":[200,80],
             "normal":{"frame":"kotak.png"},"scale9":true}]}})",
        "test");
    ASSERT_NE(root, nullptr);
    scene->addChild(root);
    std::vector<app::ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(app::parseScript("locate p/go 2\nlocate p/low 1\n", steps, error)) << error;
    std::vector<std::string> printed;
    app::ScriptRunner::Hooks hooks;
    // The hook keeps a reference to the list, which is declared before the runner and so outlives
    // it.
    hooks.print = [&](const std::string& line) {
        printed.push_back(line);
    };
    app::ScriptRunner runner(steps, hooks);
    app::ScriptRunner::Status status = app::ScriptRunner::Status::Running;
    // The first step needs a few frames to see the button stand still and the second 60 frames to
    // time out, so 90 rounds are enough for both.
    for (int i = 0; i < 90 && status == app::ScriptRunner::Status::Running; ++i) {
        frame();
        status = runner.tick(director->getTotalTime());
    }
    EXPECT_EQ(status, app::ScriptRunner::Status::Failed) << "the low button never shows";
    // The expected point goes through the view's own transform instead of being written as
    // numbers, so the test does not depend on the size of the window. Both coordinates are rounded
    // to the nearest whole pixel.
    const engine::Vec2 pixel = director->getView()->getDesignToFrameTransform().apply(
        support::centreOf(support::findWidget("p/go")));
    // Comparing the whole list also proves that the button below the edge printed nothing.
    EXPECT_EQ(printed, std::vector<std::string>{"at p/go " + std::to_string(std::lround(pixel.x)) +
                                                " " + std::to_string(std::lround(pixel.y))});
}

TEST_F(ScriptRunnerTest, TextsByNameTapsByRowPrintsAndAFailureScreenshot) {
    // Two rows of a list, each a name label and a button under its "Tantang" label.
    // A hidden row first: what is not on screen is passed by.
    engine::Node* hidden = engine::Node::create();
    hidden->setName("row");
    hidden->setVisible(false);
    // This name matters twice in the script: if hidden labels counted, "wait-no-text Budi" would
    // fail and the last expect, which is meant to fail, would pass.
    engine::Label* old =
        engine::Label::createWithBMFont("Brenvia_fin/centrale_bold.fnt", "Budi S.");
    old->setName("name");
    hidden->addChild(old);
    scene->addChild(hidden);
    std::vector<std::string> tapped;
    // The rows end up at y = 500 and y = 300, far enough apart for their 60 high buttons not to
    // touch.
    float y = 500.0f;
    for (const char* name : {"Agus S.", "Rizky K."}) {
        engine::Node* row = engine::Node::create();
        row->setName("row");
        row->setPosition({0, y});
        y -= 200.0f;
        engine::ui::Button* button =
            engine::ui::Button::create("list.png", "", "", engine::ui::ImageSource::Frame);
        button->setScale9Enabled(true);
        button->setContentSize({160, 60});
        button->setPosition({400, 0});
        // The name is captured by value because the loop variable is gone by the time a tap
        // arrives; the list of taps is shared by reference.
        button->addClickEventListener(
            [&tapped, name](engine::ui::Widget*) { tapped.push_back(name); });
        row->addChild(button);
        for (const char* text : {name, "Tantang"}) {
            engine::Label* label =
                engine::Label::createWithBMFont("Brenvia_fin/centrale_bold.fnt", text);
            // One side is made a std::string because comparing two char pointers would compare
            // addresses, not letters.
            label->setName(text == std::string("Tantang") ? "label_button" : "name");
            // The button's label stands at the button's own position but is its sibling, not its
            // child. A tap aimed at the label must therefore land on the button beneath it.
            label->setPosition(text == std::string("Tantang") ? engine::Vec2{400, 0}
                                                              : engine::Vec2{150, 0});
            row->addChild(label);
        }
        scene->addChild(row);
    }

    std::vector<app::ScriptStep> steps;
    std::string error;
    // "Tantang" and label_button occur in both rows, so each tap names its row after the @. The
    // last step asks for a name that just the hidden row holds and is meant to run out of time.
    ASSERT_TRUE(app::parseScript("expect row/name \"Agus S.\" 1\n"
                                 "tap-text Tantang @ Rizky K.\n"
                                 "tap label_button @ Agus S.\n"
                                 "print row\n"
                                 "wait-no-text Budi 0.5\n"
                                 "expect row/name \"Budi S.\" 0.5\n",
                                 steps, error))
        << error;
    std::vector<std::string> printed;
    std::vector<std::string> pictures;
    app::ScriptRunner runner(
        steps, {nullptr,
                [&](const std::string& name, std::string& path) {
                    // No file is written: the hook notes the picture's name and makes up a path,
                    // which has to come back in the failure message.
                    pictures.push_back(name);
                    path = "/tmp/shots/" + name + ".png";
                    return true;
                },
                nullptr, [&](const std::string& line) { printed.push_back(line); }, nullptr});
    app::ScriptRunner::Status status = app::ScriptRunner::Status::Running;
    // The last expect gives up after 0.5 seconds, 30 frames, which leaves 30 rounds for the five
    // steps before it.
    for (int i = 0; i < 60 && status == app::ScriptRunner::Status::Running; ++i) {
        frame();
        status = runner.tick(director->getTotalTime());
    }
    // The order is that of the script, not of the rows: Rizky K. is tapped first although his row
    // was added second.
    EXPECT_EQ(tapped, (std::vector<std::string>{"Rizky K.", "Agus S."}))
        << "the buttons of the named rows, under a text and under a named label";
    // Two visible nodes are called "row", but the step prints one line, with the texts of the
    // first visible one.
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], R"(texts row ["Agus S.","Tantang"])");
    ASSERT_EQ(status, app::ScriptRunner::Status::Failed);
    EXPECT_NE(runner.failure().find("script line 6"), std::string::npos) << runner.failure();
    EXPECT_NE(runner.failure().find("it shows \"Agus S.\";"), std::string::npos)
        << runner.failure();
    EXPECT_NE(runner.failure().find("screenshot /tmp/shots/failed_line_6.png"), std::string::npos)
        << runner.failure();
    // The script has no screenshot step, so the single picture is the one taken for the failure,
    // named after its line.
    EXPECT_EQ(pictures, std::vector<std::string>{"failed_line_6"});
}

TEST_F(ScriptRunnerTest, ScrollToDragsTheListUntilTheTextIsWellInside) {
    // The wanted text lies at y = 100 in content that is 3000 high, of which the list shows 600.
    // Seen from the top end, where the other text is, the bottom is 2400 of scrolling away.
    engine::ui::Widget* root = engine::ui::LayoutLoader::loadString(
        R"({"root":{"name":"p","size":[600,854],"children":[
            {"type":"ScrollView","name":"list","position":[0,100],"size":[600,600],
             "innerSize":[600,3000],"children":[
               {"type":"TextBMFont","name":"far","position":[300,100],"text":"Paling bawah",
                "font":"Brenvia_fin/centrale_bold.fnt"},
               {"type":"TextBMFont","position":[300,2900],"text":"Paling atas",
                "font":"Brenvia_fin/centrale_bold.fnt"}]}]}})",
        "test");
    ASSERT_NE(root, nullptr);
    scene->addChild(root);
    std::vector<app::ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(app::parseScript("scroll-to Paling bawah @ Paling atas 20\n", steps, error));
    app::ScriptRunner runner(steps, {});
    app::ScriptRunner::Status status = app::ScriptRunner::Status::Running;
    // Twenty seconds at 60 frames each, the same limit as the step itself carries.
    for (int i = 0; i < 60 * 20 && status == app::ScriptRunner::Status::Running; ++i) {
        frame();
        status = runner.tick(director->getTotalTime());
    }
    ASSERT_EQ(status, app::ScriptRunner::Status::Done) << runner.failure();
    const float y = support::centreOf(support::findWidget("p/far")).y;
    // The list covers y = 100 to 700 on the page. The text must stop between 180 and 620, at least
    // 80 from either edge, and not merely peep in at the border.
    EXPECT_GT(y, 100.0f + 80.0f);
    EXPECT_LT(y, 700.0f - 80.0f);
}

TEST_F(ScriptRunnerTest, MeasureFramesTimesTheNamedScreenOnly) {
    // The first step names this layer by its class. No PlayState is ever added, so the second step
    // has nothing to measure.
    scene->addChild(engine::Layer::create());
    std::vector<app::ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(app::parseScript("measure-frames engine::Layer 3\nmeasure-frames PlayState 3\n",
                                 steps, error))
        << error;
    std::vector<std::string> printed;
    double cost = 0.002;
    app::ScriptRunner::Hooks hooks;
    hooks.print = [&](const std::string& line) {
        printed.push_back(line);
    };
    // The cost grows before it is returned, so the three measured frames take 4, 6 and 8 ms: the
    // median is 6, the slowest 8, and 1 / 0.006 rounds to 167 fps.
    hooks.frameCost = [&] {
        return cost += 0.002;
    };
    app::ScriptRunner runner(steps, hooks);
    app::ScriptRunner::Status status = app::ScriptRunner::Status::Running;
    // Ten rounds are enough: three frames for the first step, and the second must fail soon after
    // instead of sitting out a long wait.
    for (int i = 0; i < 10 && status == app::ScriptRunner::Status::Running; ++i) {
        frame();
        status = runner.tick(director->getTotalTime());
    }
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0],
              "frames engine::Layer: 3 frames, median 6.00 ms (167 fps), slowest 8.00 ms");
    ASSERT_EQ(status, app::ScriptRunner::Status::Failed);
    EXPECT_NE(runner.failure().find("not those of PlayState"), std::string::npos)
        << runner.failure();
}

} // namespace

namespace {

// Only what a person sees counts as shown: a text inside a panel that is faded out, hidden, out
// of the visible area, cut away by its clipping parent or behind a modal layer is not.
TEST_F(ScriptRunnerTest, OnlyTextsAPersonSeesAreShown) {
    // Each case starts from the same visible panel and text; change then alters the scene, and
    // seen tells whether the text should still be listed.
    struct Case {
        const char* name;
        std::function<void(engine::ui::Layout& panel, engine::Node& text)> change;
        bool seen;
    };
    // Makes the change for both modal cases. The cover fills the page and swallows touches, and
    // being added after the panel it is drawn above it; the flag decides whether the text stays
    // behind or moves onto the cover.
    const auto modal = [](bool textOnTop) {
        return [textOnTop](engine::ui::Layout& panel, engine::Node& text) {
            auto* cover = engine::ui::Layout::create();
            cover->setContentSize({600, 854});
            cover->setTouchEnabled(true);
            cover->setSwallowTouches(true);
            panel.getParent()->addChild(cover);
            if (textOnTop) {
                // Removing the text drops its parent's reference, which could be the last one. The
                // extra reference keeps it alive until the cover holds it, and is then given back.
                text.retain();
                text.removeFromParent();
                cover->addChild(&text);
                text.release();
            }
        };
    };
    const std::vector<Case> cases = {
        {"shown", [](auto&, auto&) {}, true},
        {"panel faded out", [](auto& panel, auto&) { panel.setOpacity(0); }, false},
        {"text faded out", [](auto&, auto& text) { text.setOpacity(0); }, false},
        {"panel hidden", [](auto& panel, auto&) { panel.setVisible(false); }, false},
        {"below the visible area",
         [](auto& panel, auto&) {
             // The panel is 200 high, so at y = -400 even its top edge stays below the page.
             panel.setPosition({0, -400});
         },
         false},
        {"cut away by its panel",
         [](auto& panel, auto& text) {
             panel.setClippingEnabled(true);
             text.setPosition({150, 600});
         },
         false},
        {"behind a modal layer", modal(false), false},
        {"on the modal layer", modal(true), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the panel and any cover of the case before, which would otherwise hide the
        // next text.
        scene->removeAllChildren();
        auto* panel = engine::ui::Layout::create();
        panel->setContentSize({300, 200});
        panel->setPosition({150, 300});
        engine::Label* text =
            engine::Label::createWithBMFont("Brenvia_fin/centrale_bold.fnt", "Memuat soal...");
        text->setPosition({150, 100});
        panel->addChild(text);
        scene->addChild(panel);
        c.change(*panel, *text);
        frame();
        const std::vector<std::string> shown = app::shownTexts();
        // The count is compared, not mere presence, so a text listed twice fails as well.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "Memuat soal..."), c.seen ? 1 : 0);
    }

    // A wait for a text that has faded out fails, naming nothing shown.
    scene->removeAllChildren();
    auto* panel = engine::ui::Layout::create();
    panel->setContentSize({300, 200});
    engine::Label* text =
        engine::Label::createWithBMFont("Brenvia_fin/centrale_bold.fnt", "Menghubungi lawan...");
    text->setPosition({150, 100});
    panel->addChild(text);
    scene->addChild(panel);
    // Lets the panel's fading opacity reach the label inside it, which has no action of its own.
    panel->setCascadeOpacityEnabled(true);
    panel->runAction(engine::FadeOut::create(0.2f));
    std::vector<app::ScriptStep> steps;
    std::string error;
    // The sleep of 0.5 seconds outlasts the fade of 0.2, so the wait begins when the text is
    // already invisible.
    ASSERT_TRUE(app::parseScript("sleep 0.5\nwait-text Menghubungi lawan... 0.3\n", steps, error));
    app::ScriptRunner runner(steps, {});
    app::ScriptRunner::Status status = app::ScriptRunner::Status::Running;
    // Both steps together take 0.8 seconds, 48 frames, well inside the 90 rounds.
    for (int i = 0; i < 90 && status == app::ScriptRunner::Status::Running; ++i) {
        frame();
        status = runner.tick(director->getTotalTime());
    }
    EXPECT_EQ(status, app::ScriptRunner::Status::Failed);
    // The quotes are part of the search on purpose. The message repeats the step, whose text
    // stands there without quotes, while texts found on screen are listed in quotes; just the
    // second kind must be missing.
    EXPECT_EQ(runner.failure().find("\"Menghubungi lawan...\""), std::string::npos)
        << runner.failure();
}

} // namespace
