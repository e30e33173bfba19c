/*
 * Follows friend rows through their life: a container stays in the list for good, while its
 * visible content and photo are borrowed from shared pools when its index enters the window and
 * given back when it leaves. The window is a pair of indices in World that the containers check as
 * frames pass, so the tests set it, let some frames run and then look. Photos add a second shared
 * resource, a single download slot that a row holds until its request ends or the row is
 * destroyed. Fake HTTP and Facebook services stand in for the network, and the tests answer the
 * requests by hand.
 */
#include "ui/FriendItemContainer.h"
#include "engine/2d/Label.h"
#include "engine/events/EventDispatcher.h"
#include "engine/image/Image.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/WidgetLookup.h"
#include "engine_render/PixelHelpers.h"
#include "platform/Services.h"
#include "support/FakeFacebookBridge.h"
#include "support/FakeHttpClient.h"
#include "support/RouteProbes.h"
#include "support/ScreenTest.h"

#include <gtest/gtest.h>

namespace {

using navigation::Route;

// A real encoded picture, used as the body of a successful fake answer so that decoding it works.
std::string png() {
    const auto bytes = engine::Image(50, 50).encodePng();
    return std::string(bytes.begin(), bytes.end());
}

// The row number makes each address distinct, so a request can be traced to its row. The same text
// is the key under which tests put a picture into the texture cache.
std::string pictureOf(int row) {
    return "http://127.0.0.1/fb/p" + std::to_string(row) + ".png";
}

// Containers of the friend list's row template stacked in a list on the running scene, with
// the window of rows that may exist set directly.
class FriendItemContainerTest : public ScreenTest {
protected:
    void SetUp() override {
        // The pools are static and outlive a test, so rows left by an earlier one would spoil the
        // counts here.
        FriendItemContainer::purgePools();
        ScreenTest::SetUp();
        platform::services().http = &http;
        platform::services().facebook = &facebook;
        probes.install({Route::UserInfo});
        layout.reset(engine::ui::LayoutLoader::loadFile("Brenvia_fin/friend_list.json"));
        ASSERT_TRUE(layout);
        itemTemplate = engine::ui::seekWidgetByName(layout.get(), "list_friend");
        ASSERT_NE(itemTemplate, nullptr);
        list = engine::ui::Layout::create();
        list->setLayoutType(engine::ui::Layout::Type::Vertical);
        list->setContentSize({600.0f, 854.0f});
        scene->addChild(list);
        // The last index lies below the first, so no row is inside and none is built until a test
        // opens the window.
        window(0, -1);
    }
    void TearDown() override {
        // Pooled rows and photos are released while the engine and the fake services are still in
        // place.
        FriendItemContainer::purgePools();
        ScreenTest::TearDown();
        platform::services().http = nullptr;
        platform::services().facebook = nullptr;
    }

    // Name, id and index all come from the row number, so a recycled row that still shows its
    // former friend's data is noticed. The container list holds plain pointers: a test that
    // empties the layout must clear it too.
    FriendItemContainer* add(int row, bool invitable = false, const std::string& url = "") {
        FriendItemContainer* container = FriendItemContainer::create();
        container->initItem("Teman " + std::to_string(row), url, "id" + std::to_string(row),
                            invitable, row, itemTemplate, nullptr);
        list->addChild(container);
        containers.push_back(container);
        return container;
    }
    void addRows(int count) {
        for (int row = 0; row < count; ++row) {
            add(row, false, pictureOf(row));
        }
    }
    // Both ends are inclusive. The new values take effect when the containers next run their
    // check, hence the settle() that follows in the tests.
    void window(int first, int last) {
        World::getInstance()->_friendListFirstVisible = first;
        World::getInstance()->_friendListLastVisible = last;
    }
    // Every container has run its check at least once.
    void settle() {
        frame();
        frame();
        frame();
    }
    // Counts row contents in existence, those in use plus those waiting in the pool. If recycling
    // works, this number stops growing however often the window moves.
    std::size_t rowsAlive() const {
        std::size_t used = 0;
        for (FriendItemContainer* container : containers) {
            used += container->getContent() ? 1 : 0;
        }
        return used + FriendItemContainer::friendItemPoolSize();
    }
    // Needs a container that has its content at the moment, as the content is used without a
    // check.
    static std::string shownName(FriendItemContainer* container) {
        auto* label = dynamic_cast<engine::Label*>(container->getContent()->getChildByName("name"));
        return label ? label->getString() : "";
    }
    // A request is open while it still has its completion. Answered ones remain in http.sent, so
    // its size gives the total ever sent and this list gives what is still running.
    std::vector<std::shared_ptr<platform::HttpRequest>> pictureRequests() const {
        std::vector<std::shared_ptr<platform::HttpRequest>> open;
        for (const auto& request : http.sent) {
            if (request->completion) {
                open.push_back(request);
            }
        }
        return open;
    }

    FakeHttpClient http;
    FakeFacebookBridge facebook;
    RouteProbes probes;
    engine::RefPtr<engine::ui::Widget> layout;
    // Points into the tree held by layout, which therefore has to live as long as rows are being
    // made from it.
    engine::Node* itemTemplate = nullptr;
    engine::ui::Layout* list = nullptr;
    std::vector<FriendItemContainer*> containers;
};

TEST_F(FriendItemContainerTest, RowsFollowTheWindowThroughThePools) {
    for (int row = 0; row < 20; ++row) {
        add(row);
    }
    window(0, 4);
    settle();
    for (FriendItemContainer* container : containers) {
        const bool inside = container->getRowIndex() <= 4;
        EXPECT_EQ(container->getContent() != nullptr, inside) << container->getRowIndex();
        EXPECT_EQ(container->isVisible(), inside) << container->getRowIndex();
    }
    // Twenty containers, but content for rows 0 to 4 alone.
    EXPECT_EQ(rowsAlive(), 5u);

    window(10, 14);
    settle();
    EXPECT_EQ(containers[0]->getContent(), nullptr);
    EXPECT_FALSE(containers[0]->isVisible());
    EXPECT_EQ(shownName(containers[12]), "Teman 12");
    EXPECT_EQ(containers[12]->getContent()->getFriendId(), "id12");
    EXPECT_EQ(rowsAlive(), 5u) << "rows leaving above go to the pool before rows below need one";

    // Going back, the rows above check before the rows below leave: the first way back may
    // make up to one window of rows, and from then on every row comes from the pool.
    window(0, 4);
    settle();
    EXPECT_EQ(shownName(containers[0]), "Teman 0");
    const std::size_t alive = rowsAlive();
    // At most 5 rows in use plus 5 more: rows 0 to 4 may ask for content while rows 10 to 14 still
    // hold theirs.
    EXPECT_LE(alive, 10u);
    for (int trip = 0; trip < 3; ++trip) {
        window(10, 14);
        settle();
        window(0, 4);
        settle();
    }
    // Three more round trips create nothing new, so the number found after the first way back is
    // the ceiling.
    EXPECT_EQ(rowsAlive(), alive);
    EXPECT_EQ(shownName(containers[4]), "Teman 4");
    EXPECT_EQ(containers[15]->getContent(), nullptr);
}

TEST_F(FriendItemContainerTest, PhotosDownloadOneAtATime) {
    addRows(3);
    window(0, 2);
    settle();
    // Three rows want a photo, yet one request is out, for the row that checked first.
    ASSERT_EQ(pictureRequests().size(), 1u);
    EXPECT_EQ(pictureRequests()[0]->url, pictureOf(0));
    EXPECT_TRUE(FriendItemContainer::isLoadingPhoto());
    EXPECT_TRUE(containers[0]->holdsDownload());
    // The others show the placeholder and wait for the slot.
    ASSERT_NE(containers[1]->getPhoto(), nullptr);
    EXPECT_FALSE(containers[1]->getPhoto()->getIsDownloading());

    for (int row = 0; row < 3; ++row) {
        ASSERT_EQ(pictureRequests().size(), 1u) << row;
        // The answer ends row n's download and frees the slot at once. The settle() below gives
        // row n + 1 the chance to take it, so the next pass again finds exactly one open request.
        http.answer(pictureRequests()[0], 200, png());
        EXPECT_TRUE(containers[static_cast<std::size_t>(row)]->isPhotoLoaded());
        settle();
    }
    EXPECT_TRUE(pictureRequests().empty());
    EXPECT_FALSE(FriendItemContainer::isLoadingPhoto());
    EXPECT_EQ(http.sent.size(), 3u);
}

TEST_F(FriendItemContainerTest, ACachedPictureShowsAtOnceWithoutTheSlot) {
    // The address is the cache key, so a picture stored under it before the row appears makes a
    // request unnecessary.
    engine::TextureCache::getInstance()->addImage(engine::Image(50, 50), pictureOf(0));
    addRows(1);
    window(0, 0);
    settle();
    EXPECT_TRUE(containers[0]->isPhotoLoaded());
    EXPECT_TRUE(containers[0]->getPhoto()->getCreateFromCache());
    EXPECT_TRUE(http.sent.empty());
    EXPECT_FALSE(FriendItemContainer::isLoadingPhoto());
}

// 200 x 200: red within 40 pixels of the centre, blue beyond.
engine::Image targetPicture() {
    engine::Image image = testpix::solid(200, 200, 0, 0, 255);
    // The square runs from 60 to 140 in both directions, 40 pixels either side of the centre at
    // 100.
    testpix::fillRect(image, 60, 60, 80, 80, 0xFF0000FF);
    return image;
}

// The three ways lead to the same drawing, but the photo's scale is set at a different moment in
// each. The third is the hard one: a pooled sprite that last held a 50-pixel picture must not keep
// the scale that suited it.
TEST_F(FriendItemContainerTest, APhotoIsDrawnAsWideAsItsPlaceholderHoweverItArrived) {
    engine::CairoRenderer renderer(600, 854);
    director->setRenderer(&renderer);
    const auto bytes = targetPicture().encodePng();
    const std::string picture(bytes.begin(), bytes.end());
    enum class Way { ShownElsewhereFirst, Downloaded, AfterAnotherPhotoInThePool };
    for (Way way : {Way::ShownElsewhereFirst, Way::Downloaded, Way::AfterAnotherPhotoInThePool}) {
        SCOPED_TRACE(static_cast<int>(way));
        // Each way starts with an empty cache; otherwise a picture from an earlier pass could turn
        // the download case into a cached one.
        engine::TextureCache::getInstance()->removeAllTextures();
        // The number of containers so far serves as the next index, so each pass has a row and an
        // address of its own.
        FriendItemContainer* container = add(static_cast<int>(containers.size()), false,
                                             pictureOf(static_cast<int>(containers.size())));
        if (way == Way::ShownElsewhereFirst) {
            engine::TextureCache::getInstance()->addImage(targetPicture(),
                                                          pictureOf(container->getRowIndex()));
        }
        if (way == Way::AfterAnotherPhotoInThePool) {
            // A pooled photo that last showed a picture of the placeholder's own size.
            engine::TextureCache::getInstance()->addImage(engine::Image(50, 50),
                                                          "http://127.0.0.1/fb/small.png");
            FriendItemContainer* before = add(99, false, "http://127.0.0.1/fb/small.png");
            window(99, 99);
            settle();
            ASSERT_NE(before->getPhoto(), nullptr);
            // No row has index -1, so this closes the window and sends the small photo to the
            // pool, from which the row under test then has to take it.
            window(-1, -1);
            settle();
            ASSERT_EQ(FriendItemContainer::fotoSpritePoolSize(), 1u);
            engine::TextureCache::getInstance()->addImage(targetPicture(),
                                                          pictureOf(container->getRowIndex()));
        }
        window(container->getRowIndex(), container->getRowIndex());
        settle();
        if (way == Way::Downloaded) {
            ASSERT_EQ(pictureRequests().size(), 1u);
            http.answer(pictureRequests()[0], 200, picture);
        }
        ASSERT_TRUE(container->isPhotoLoaded());
        ASSERT_TRUE(container->getPhoto()->isDownloaded());
        frame();
        const engine::Vec2 centre = container->getPhoto()->convertToWorldSpace({0.0f, 0.0f});
        const engine::Image image = renderer.framebufferImage();
        const auto at = [&](float dx) {
            return image.pixel(static_cast<int>(centre.x + dx),
                               static_cast<int>(854.0f - centre.y));
        };
        // 50 points wide: the red middle is 10 points across either way, blue out to the rim.
        EXPECT_TRUE(testpix::near(at(0.0f), 0xFF0000FF, 8)) << std::hex << at(0.0f);
        // Shown 50 points wide, the 200-pixel picture is scaled by 0.25, so 17 points from the
        // centre is pixel 68, in the blue. Drawn unscaled, the same spot would be pixel 17 and
        // red.
        EXPECT_TRUE(testpix::near(at(17.0f), 0x0000FFFF, 8)) << std::hex << at(17.0f);
        EXPECT_TRUE(testpix::near(at(-17.0f), 0x0000FFFF, 8)) << std::hex << at(-17.0f);
        window(-1, -1);
        settle();
    }
    // The renderer is a local object, so the director must let go of it before the function ends.
    director->setRenderer(nullptr);
}

TEST_F(FriendItemContainerTest, AFailedDownloadFreesTheSlotAndKeepsThePlaceholder) {
    addRows(2);
    window(0, 1);
    settle();
    // No frame runs between the answers, so each failure sends the next request by itself while
    // the row keeps the slot. After the first try and three repeats it gives up.
    for (int attempt = 0; attempt < 4; ++attempt) {
        ASSERT_EQ(pictureRequests().size(), 1u) << attempt;
        EXPECT_EQ(pictureRequests()[0]->url, pictureOf(0));
        http.answer(pictureRequests()[0], 500);
    }
    // Loaded here means that the row is finished with its photo, not that a picture arrived;
    // isDownloaded tells the two apart.
    EXPECT_TRUE(containers[0]->isPhotoLoaded());
    EXPECT_FALSE(containers[0]->getPhoto()->isDownloaded());
    EXPECT_FALSE(FriendItemContainer::isLoadingPhoto());
    settle();
    ASSERT_EQ(pictureRequests().size(), 1u);
    EXPECT_EQ(pictureRequests()[0]->url, pictureOf(1)) << "the next row got the slot";
}

TEST_F(FriendItemContainerTest, ARowLeavingMidDownloadStaysUntilItEnds) {
    addRows(2);
    window(0, 0);
    settle();
    ASSERT_TRUE(containers[0]->holdsDownload());
    window(1, 1);
    settle();
    // The row is outside the window but keeps its content, because the running download will still
    // deliver to its photo.
    EXPECT_NE(containers[0]->getContent(), nullptr);
    EXPECT_EQ(containers[1]->getPhoto()->getIsDownloading(), false) << "the slot is busy";

    http.answer(pictureRequests()[0], 200, png());
    settle();
    EXPECT_EQ(containers[0]->getContent(), nullptr);
    // Once the answer is in, row 0 returns its photo to the pool and row 1 gets the slot on its
    // next check.
    EXPECT_EQ(FriendItemContainer::fotoSpritePoolSize(), 1u);
    ASSERT_EQ(pictureRequests().size(), 1u);
    EXPECT_EQ(pictureRequests()[0]->url, pictureOf(1));
}

TEST_F(FriendItemContainerTest, TheSlotIsFreedWhenItsRowGoes) {
    addRows(1);
    window(0, 0);
    settle();
    ASSERT_TRUE(FriendItemContainer::isLoadingPhoto());
    // The shared pointer is taken before the row is destroyed, so the request can still be asked
    // about afterwards.
    const auto request = pictureRequests().at(0);
    list->removeAllChildren();
    // The children have just been removed, so these pointers must not be used again.
    containers.clear();
    frame();
    EXPECT_FALSE(FriendItemContainer::isLoadingPhoto());
    EXPECT_TRUE(http.wasCancelled(request));

    add(5, false, pictureOf(5));
    window(5, 5);
    settle();
    ASSERT_EQ(pictureRequests().size(), 1u) << "later photos still download";
    EXPECT_EQ(pictureRequests()[0]->url, pictureOf(5));
}

TEST_F(FriendItemContainerTest, AFriendWithoutPictureNeverShowsAnotherFriendsPhoto) {
    engine::TextureCache::getInstance()->addImage(engine::Image(50, 50), pictureOf(0));
    add(0, false, pictureOf(0));
    add(1, false, "");
    window(0, 0);
    settle();
    ASSERT_NE(containers[0]->getPhoto(), nullptr);
    window(1, 1);
    settle();
    // The first friend's photo is lying in the pool, ready to be taken. That it stays there shows
    // that a row without an address does not borrow one at all.
    EXPECT_EQ(FriendItemContainer::fotoSpritePoolSize(), 1u);
    EXPECT_EQ(containers[1]->getPhoto(), nullptr);
    // With no address there is nothing to wait for, so the row counts as finished.
    EXPECT_TRUE(containers[1]->isPhotoLoaded());
    EXPECT_TRUE(http.sent.empty());
}

TEST_F(FriendItemContainerTest, APhotoTapOpensThePlayerInfoOfPlayingFriendsOnly) {
    struct Case {
        bool invitable;
        bool dragged;
        // Serves both as the expected number of opened screens and as a yes or no for the checks
        // below.
        int opened;
    };
    for (const Case& c : {Case{false, false, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
        SCOPED_TRACE(testing::Message() << "invitable " << c.invitable << " dragged " << c.dragged);
        probes.opened.clear();
        World::getInstance()->_infoUserId = "";
        list->removeAllChildren();
        containers.clear();
        FriendItemContainer* container = add(7, c.invitable, pictureOf(7));
        window(7, 7);
        settle();
        ASSERT_NE(container->getPhoto(), nullptr);
        // Places the rows now, so that the world position taken next is the one the touch will
        // meet.
        list->forceDoLayout();
        // The photo's own tap test takes its lower left quarter.
        const engine::Vec2 at =
            container->getPhoto()->fotoSprite()->convertToWorldSpace({10.0f, 10.0f});
        engine::EventDispatcher* events = director->getEventDispatcher();
        // The dragged case starts 20 points lower and ends on the same spot as a tap, so it is the
        // distance travelled that rules it out.
        events->touchBegan(0, c.dragged ? at + engine::Vec2(0.0f, -20.0f) : at);
        events->touchEnded(0, at);
        frame();
        EXPECT_EQ(probes.count(Route::UserInfo), c.opened);
        EXPECT_EQ(World::getInstance()->_infoUserId, c.opened ? "id7" : "");
        if (c.opened) {
            // Closes the opened screen, so that the next case taps the list and not what covers
            // it.
            navigation::pop();
            frame();
        }
    }
}

TEST_F(FriendItemContainerTest, PurgeEmptiesThePools) {
    engine::TextureCache::getInstance()->addImage(engine::Image(50, 50), pictureOf(0));
    addRows(1);
    window(0, 0);
    settle();
    // There is no row 1, so row 0 leaves and nobody takes its content or photo out of the pools
    // again. The cached picture matters: a running download would have kept the row in place.
    window(1, 1);
    settle();
    EXPECT_EQ(FriendItemContainer::friendItemPoolSize(), 1u);
    EXPECT_EQ(FriendItemContainer::fotoSpritePoolSize(), 1u);
    FriendItemContainer::purgePools();
    EXPECT_EQ(FriendItemContainer::friendItemPoolSize(), 0u);
    EXPECT_EQ(FriendItemContainer::fotoSpritePoolSize(), 0u);
}

} // namespace
