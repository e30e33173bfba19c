/*
 * Builds the rows and sub-panels of the topic menu from templates in a loaded layout, puts them on
 * a running scene and checks what they show and what a tap on them does. Rows copy position, size
 * and colour from the template's children, so many expected values are read from the template
 * itself. An invitation also asks the Facebook service for its player's picture address and then
 * takes the picture from the texture cache or downloads it. The fakes keep those requests open
 * until a test answers them, and route probes record which screens would have opened.
 */
#include "core/World.h"
#include "engine/2d/ClippingNode.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/events/EventDispatcher.h"
#include "engine/image/Image.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/LayoutLoader.h"
#include "platform/Services.h"
#include "support/FakeFacebookBridge.h"
#include "support/FakeHttpClient.h"
#include "support/RouteProbes.h"
#include "support/ScreenTest.h"
#include "ui/GameRowItem.h"
#include "ui/LevelBar.h"
#include "ui/RemoteSprite.h"
#include "ui/SubInfoPanels.h"
#include "ui/SubTopicItem.h"
#include "ui/TopicItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using navigation::Route;

class PanelItemsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The fakes are in place before any item is made, because an invitation sends its photo
        // request as soon as it is initialised.
        platform::services().http = &http;
        platform::services().facebook = &facebook;
        layout = engine::ui::LayoutLoader::loadFile("Brenvia_fin/Menu_topik.json");
        ASSERT_TRUE(layout);
        probes.install({Route::UserInfo, Route::SubTopicSelect});
    }
    void TearDown() override {
        platform::services().http = nullptr;
        platform::services().facebook = nullptr;
        ScreenTest::TearDown();
    }

    // Returns the node inside the loaded layout, not a copy, so a test that alters it alters what
    // later items in that test are built from.
    engine::Node* tmpl(const std::string& name) {
        return support::findWidget("template_content/" + name, layout.get());
    }
    // Puts the item on the running scene, without which touches would not reach it, and hands it
    // back in its own type. The fixed place means two items shown in one test lie on top of each
    // other.
    template <class Item> Item* shown(Item* item) {
        item->setPosition(30, 300);
        scene->addChild(item);
        return item;
    }
    // An empty icon means no icon, and an empty XP text means that the stored XP is used.
    // Completed taps on the row are added up in taps.
    SubTopicItem* subTopic(const std::string& icon, const std::string& xpText,
                           engine::Node* from = nullptr) {
        SubTopicItem* item = SubTopicItem::create();
        EXPECT_TRUE(item->initItem("Geometri", "Bangun datar", 0, from ? from : tmpl("promo_topic"),
                                   icon, xpText, [this](engine::Node*) { ++taps; }));
        return shown(item);
    }
    // Here the second argument is the player's id: it appears in the photo request and becomes the
    // id of the opened player info.
    InvitationItem* invitation() {
        InvitationItem* item = InvitationItem::create();
        EXPECT_TRUE(item->initItem("1234", "100003", "Geometri", "Bangun datar", 0,
                                   tmpl("promo_topic"), [this](engine::Node*) { ++taps; }));
        return shown(item);
    }
    // The children of a node that are sprites with a picture.
    template <class T> static std::vector<T*> childrenOf(engine::Node* node) {
        std::vector<T*> out;
        // Looks at direct children alone and keeps their order, so labels or sprites nested deeper
        // are not found.
        for (engine::Node* child : node->getChildren()) {
            if (auto* found = dynamic_cast<T*>(child)) {
                out.push_back(found);
            }
        }
        return out;
    }
    static std::vector<engine::Sprite*> pictures(engine::Node* node) {
        std::vector<engine::Sprite*> out;
        for (engine::Sprite* sprite : childrenOf<engine::Sprite>(node)) {
            // A sprite whose picture is missing still exists as a child, so the texture tells a
            // visible icon from an empty one.
            if (sprite->getTexture()) {
                out.push_back(sprite);
            }
        }
        return out;
    }
    // The level number the ring of an item shows; "" without ring.
    static std::string levelShown(engine::Node* item) {
        for (LevelBar* ring : childrenOf<LevelBar>(item)) {
            for (engine::Label* label : childrenOf<engine::Label>(ring)) {
                // Returns on the first label of the first ring, so the loops serve as a search
                // with nothing found as the normal way out.
                return label->getString();
            }
        }
        return "";
    }
    void answerPhoto(const std::string& url) {
        ASSERT_FALSE(facebook.pending.empty());
        // Answers the first open request with the nested reply that carries a picture's address.
        // The address alone arrives this way; the picture itself is a second step through cache or
        // HTTP.
        facebook.answer(facebook.pending.begin()->first, 0,
                        R"({"picture":{"data":{"url":")" + url + R"("}}})");
    }

    FakeHttpClient http;
    FakeFacebookBridge facebook;
    engine::RefPtr<engine::ui::Widget> layout;
    RouteProbes probes;
    int taps = 0;
};

TEST_F(PanelItemsTest, OnlyACompletedTapReachesTheCallback) {
    SubTopicItem* item = subTopic("", "");
    const engine::Vec2 centre = support::centreOf(item);
    engine::EventDispatcher* events = director->getEventDispatcher();

    events->touchBegan(0, centre);
    events->touchMoved(0, centre + engine::Vec2(0, 4));
    frame();
    // A row that acted on the start of a touch would already have counted here.
    EXPECT_EQ(taps, 0) << "began and moved";
    events->touchCancelled(0, centre);
    frame();
    EXPECT_EQ(taps, 0) << "cancelled";
    events->touchBegan(0, centre);
    events->touchMoved(0, centre + engine::Vec2(0, 400));
    // The finger lifts 400 points above the row, so the touch began on it but did not end on it.
    events->touchEnded(0, centre + engine::Vec2(0, 400));
    frame();
    EXPECT_EQ(taps, 0) << "ended away from the row";
    support::tapAt(centre);
    EXPECT_EQ(taps, 1);
}

TEST_F(PanelItemsTest, RowsTakeTheTemplatesLook) {
    SubTopicItem* item = subTopic("", "");
    EXPECT_FLOAT_EQ(item->getWidth(), 540.0f);
    EXPECT_FLOAT_EQ(item->getHeight(), 96.0f);
    EXPECT_EQ(item->getContentSize(), engine::Size(540.0f, 96.0f));
    engine::Node* title = support::findWidget("judul", tmpl("promo_topic"));
    bool found = false;
    for (engine::Label* label : childrenOf<engine::Label>(item)) {
        if (label->getString() == "Geometri") {
            found = true;
            // Compared with the template and not with literals, so moving the title in the layout
            // needs no change here.
            EXPECT_EQ(label->getPosition(), title->getPosition());
            EXPECT_EQ(label->getColor(), title->getColor());
            EXPECT_FLOAT_EQ(label->getScaleX(), title->getScaleX());
            EXPECT_EQ(label->getAnchorPoint(), engine::Vec2(0.0f, 0.0f));
        }
    }
    // Without this the test would pass even if no title label existed, as the checks in the loop
    // would not run.
    EXPECT_TRUE(found);
}

TEST_F(PanelItemsTest, IconsFromTheIconStore) {
    engine::TextureCache::getInstance()->addImage(engine::Image(30, 30),
                                                  "icon_topic/icon_test.png");
    // A subtopic row shows an icon only when it names one; a topic row always tries.
    EXPECT_TRUE(pictures(subTopic("", "")).empty());
    std::vector<engine::Sprite*> icons = pictures(subTopic("icon_test.png", ""));
    ASSERT_EQ(icons.size(), 1u);
    // The icon is fitted to a width of 60 whatever its own size: the 30-pixel picture is doubled.
    EXPECT_FLOAT_EQ(icons[0]->getScaleX(), 60.0f / 30.0f) << "the width of logo_topik";

    TopicItem* topic = TopicItem::create();
    // The row is checked without being shown, since the sprite and its scale are set while it is
    // initialised.
    ASSERT_TRUE(topic->initItem("Sains", "not_there.png", 0, tmpl("topic_button")));
    // An icon that is not available yet draws nothing and keeps its scale.
    std::size_t sprites = 0;
    for (engine::Sprite* sprite : childrenOf<engine::Sprite>(topic)) {
        if (!sprite->getTexture()) {
            ++sprites;
            EXPECT_FLOAT_EQ(sprite->getScaleX(), 1.0f);
        }
    }
    EXPECT_EQ(sprites, 1u);
}

TEST_F(PanelItemsTest, TheXpTextOverridesTheStoredXp) {
    World::getInstance()->addTopicXp("Geometri", 800);
    // The stored 800 would give level 3, so the 1 can only come from the text "250".
    EXPECT_EQ(levelShown(subTopic("", "250")), "1");
    EXPECT_EQ(levelShown(subTopic("", "")), "3");
    // Storing 0 makes the ring disappear, so this call replaces the earlier 800; if it added to
    // it, the ring would still be there.
    World::getInstance()->addTopicXp("Geometri", 0);
    EXPECT_EQ(levelShown(subTopic("", "")), "") << "no ring for 0 XP";
}

TEST_F(PanelItemsTest, ATopicRowOpensItsSubtopics) {
    TopicItem* topic = shown(TopicItem::create());
    ASSERT_TRUE(topic->initItem("Sains", "", 0, tmpl("topic_button")));
    EXPECT_EQ(topic->getColor(), (engine::Color3B{255, 255, 255}));
    support::tapAt(support::centreOf(topic));
    EXPECT_EQ(probes.opened, std::vector<Route>{Route::SubTopicSelect});
    // The name is left in World for the subtopic screen to pick up, so it has to be set along with
    // the change of screen.
    EXPECT_EQ(World::getInstance()->_topicName, "Sains");
}

TEST_F(PanelItemsTest, ACachedPhotoShowsAtOnceAndOpensThePlayersInfo) {
    // The picture is stored under the very address that the Facebook answer will name, which is
    // what makes the download unnecessary.
    engine::TextureCache::getInstance()->addImage(engine::Image(100, 100), "http://c/p.png");
    InvitationItem* row = invitation();
    ASSERT_EQ(facebook.pending.size(), 1u);
    EXPECT_EQ(facebook.pending.begin()->second.path, "/100003");
    answerPhoto("http://c/p.png");
    EXPECT_TRUE(http.sent.empty()) << "no download";
    std::vector<engine::ClippingNode*> clips = childrenOf<engine::ClippingNode>(row);
    ASSERT_EQ(clips.size(), 1u);
    // The photo is the clipping node's first child, so the node's outline cuts it to shape.
    auto* photo = dynamic_cast<engine::Sprite*>(clips[0]->getChildren().at(0));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->getTexture(),
              engine::TextureCache::getInstance()->getTextureForKey("http://c/p.png"));
    // The 100-pixel picture is scaled to a width of 54.
    EXPECT_FLOAT_EQ(photo->getScaleX(), 54.0f / 100.0f);

    // A tap on the photo opens the player's info, not the row.
    support::tapAt(clips[0]->convertToWorldSpace({0, 0}));
    EXPECT_EQ(probes.count(Route::UserInfo), 1);
    EXPECT_EQ(World::getInstance()->_infoUserId, "100003");
    // The photo lies within the row, so it has to keep the tap to itself; otherwise one touch
    // would trigger both actions.
    EXPECT_EQ(taps, 0);
}

TEST_F(PanelItemsTest, APhotoNotCachedIsDownloaded) {
    InvitationItem* row = invitation();
    answerPhoto("http://c/new.png");
    // A photo still to be fetched is a RemoteSprite directly in the row, and creating it sends the
    // request at once.
    ASSERT_EQ(childrenOf<RemoteSprite>(row).size(), 1u);
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(http.sent[0]->url, "http://c/new.png");
}

TEST_F(PanelItemsTest, ARowThatGoesDropsItsPhotoRequest) {
    InvitationItem* row = invitation();
    ASSERT_EQ(facebook.pending.size(), 1u);
    // The id is noted before the row goes, since it is needed afterwards to try an answer.
    const int id = facebook.pending.begin()->first;
    row->removeFromParent();
    frame();
    // False means that nobody was waiting any more. A request left open would call back into a
    // destroyed row.
    EXPECT_FALSE(facebook.answer(id, 0, "{}"));
}

TEST_F(PanelItemsTest, AMissingTemplateChildLeavesOnlyThatPartOut) {
    engine::Node* crippled = tmpl("promo_topic");
    // Removes the title from the loaded template, so that the row meets a layout with one part
    // missing.
    crippled->removeChildByName("judul");
    std::vector<std::string> lines;
    engine::LogSink previous =
        engine::setLogSink([&](const std::string& line) { lines.push_back(line); });
    SubTopicItem* item = subTopic("", "", crippled);
    // The sink writes to a local variable, so the previous one is put back as soon as the row has
    // been built.
    engine::setLogSink(previous);
    // One line for one missing child, naming the item, the template and the child, so that a
    // broken layout can be traced from the log.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("SubTopicItem"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"promo_topic\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"judul\""), std::string::npos) << lines[0];
    std::vector<engine::Label*> labels = childrenOf<engine::Label>(item);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->getString(), "Bangun datar");
    support::tapAt(support::centreOf(item));
    // The row stays usable: what is missing costs its own label and not the tap.
    EXPECT_EQ(taps, 1);
}

TEST_F(PanelItemsTest, SubPanelsNameTheirButtonsAndReportWhichWasTapped) {
    struct Case {
        // A plain function pointer, which the lambdas without captures below convert to. Their
        // stated return type lets three different panel classes share one table.
        TwoButtonSubPanel* (*make)();
        const char* first;
        const char* second;
        // The second button is a refusal: red, never the colour of the first.
        bool refusal;
    };
    for (const Case& c : {Case{[]() -> TwoButtonSubPanel* { return SubTopicInfoPanel::create(); },
                               "Mulai", "Peringkat", false},
                          Case{[]() -> TwoButtonSubPanel* { return InvitationSubItem::create(); },
                               "Terima", "Tolak", true},
                          Case{[]() -> TwoButtonSubPanel* { return ReportSubItem::create(); },
                               "Ulang", "Tinjau", false}}) {
        std::vector<int> clicked;
        TwoButtonSubPanel* panel = c.make();
        ASSERT_TRUE(panel->initPanel(3, tmpl("info_sub_topic"), [&](engine::Node* sender) {
            // The callback receives the panel and not the tapped button, so the cast is to the
            // panel and the button is asked for by number.
            clicked.push_back(static_cast<TwoButtonSubPanel*>(sender)->getClickedButton());
        }));
        shown(panel);
        EXPECT_EQ(panel->getIndex(), 3);
        EXPECT_EQ(panel->getContentSize(), tmpl("info_sub_topic")->getContentSize());
        const char* names[] = {"mulai_button", "ranking_button"};
        const char* texts[] = {c.first, c.second};
        // Taps the second button first, so the expected record is 1 and then 0, and a panel that
        // reported the same number for both would fail.
        for (int b = 1; b >= 0; --b) {
            engine::ui::Widget* button = support::findWidget(names[b], panel);
            ASSERT_TRUE(button);
            std::vector<engine::Label*> labels = childrenOf<engine::Label>(button);
            ASSERT_EQ(labels.size(), 1u);
            EXPECT_EQ(labels[0]->getString(), texts[b]);
            const engine::Color3B tint =
                support::findWidget("mulai_button", tmpl("info_sub_topic"))->getColor();
            // The refusal colour applies to the second button of a refusing panel; otherwise both
            // buttons, the second included, carry the tint of the template's first button.
            EXPECT_EQ(button->getColor(),
                      b == 1 && c.refusal ? InvitationSubItem::REFUSE_COLOR : tint)
                << texts[b];
            ASSERT_TRUE(support::tap(names[b], panel));
        }
        EXPECT_EQ(clicked, (std::vector<int>{1, 0})) << c.first;
        // The next panel is shown in the same place, so this one must be gone before its buttons
        // are tapped.
        panel->removeFromParent();
    }
}

} // namespace
