/*
 * Follows a remote picture from its URL to the screen: taken from the texture cache if it is
 * there, otherwise shown as a placeholder, downloaded, cached under its URL and, if asked, saved
 * to a folder. The tests build sprites through make, answer their requests by hand and check the
 * callback, the flags and the texture. The last ones go through remote_pictures, which adds icon
 * folders and profile photos on top. Texture cache, World and file search paths are shared between
 * tests, so most tests use an address of their own.
 */
#include "ui/RemoteSprite.h"
#include "core/World.h"
#include "engine/2d/ClippingNode.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/image/Image.h"
#include "engine/platform/FileUtils.h"
#include "engine/texture/SpriteFrameCache.h"
#include "engine/texture/TextureCache.h"
#include "platform/Services.h"
#include "services/FacebookHelper.h"
#include "support/FakeHttpClient.h"
#include "support/ScreenTest.h"
#include "ui/RemotePictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Gives bytes that really decode, so a test can tell a good download from a reply that is no
// picture.
std::string png(int width, int height) {
    engine::Image image(width, height);
    const auto bytes = image.encodePng();
    return std::string(bytes.begin(), bytes.end());
}

class RemoteSpriteTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        platform::services().http = &http;
        // The process id keeps test processes that run side by side out of each other's folder.
        // Removing it first clears files left by an earlier process with the same id.
        folder =
            std::filesystem::temp_directory_path() / ("brenvia_remote_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
    }
    void TearDown() override {
        platform::services().http = nullptr;
        ScreenTest::TearDown();
        std::filesystem::remove_all(folder);
    }

    RemoteSprite* make(const std::string& url, RemoteSprite::LoadedCallback callback,
                       bool downloadNow = true, const std::string& saveFolder = "") {
        // Asks for a photo of size 54 with the ring, and puts the sprite into the running scene,
        // which then keeps it alive. Without a save folder the picture stays in memory only.
        RemoteSprite* sprite =
            RemoteSprite::createWithURL(url, "sample_friend_list.png", true, std::move(callback),
                                        54, downloadNow, false, nullptr, saveFolder);
        director->getRunningScene()->addChild(sprite);
        return sprite;
    }

    FakeHttpClient http;
    std::filesystem::path folder;
};

TEST_F(RemoteSpriteTest, CachedPictureCallsBackDuringCreation) {
    engine::TextureCache::getInstance()->addImage(engine::Image(20, 20), "http://c/p.png");
    int calls = 0;
    // Starts out as the opposite of the expected value, so the check also fails if the callback
    // never writes to it.
    bool downloadingInside = true;
    RemoteSprite* sprite = make("http://c/p.png", [&](RemoteSprite* s) {
        ++calls;
        downloadingInside = s->getIsDownloading();
    });
    // Checked with no frame or answer in between, so the callback has run before make returned. A
    // caller cannot count on having the sprite pointer by then and has to use the argument.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(downloadingInside);
    EXPECT_TRUE(sprite->getCreateFromCache());
    EXPECT_TRUE(sprite->isDownloaded());
    EXPECT_TRUE(http.sent.empty());
}

TEST_F(RemoteSpriteTest, PlaceholderOnlyWithoutDownloadNow) {
    RemoteSprite* sprite = make(
        "http://c/later.png", [](RemoteSprite*) { FAIL(); }, false);
    EXPECT_TRUE(http.sent.empty());
    EXPECT_FALSE(sprite->getIsDownloading());
    EXPECT_EQ(
        sprite->fotoSprite()->getSpriteFrame(),
        engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("sample_friend_list.png"));
}

TEST_F(RemoteSpriteTest, RoundPhotoWithItsRing) {
    RemoteSprite* sprite = make(
        "http://c/ring.png", [](RemoteSprite*) {}, false);
    ASSERT_NE(sprite->getClippingNode(), nullptr);
    ASSERT_NE(sprite->getStencil(), nullptr);
    // The width on screen is content size times scale: the size of 54 leaves a stencil of 50,
    // which lets the ring show around the photo.
    EXPECT_FLOAT_EQ(
        sprite->getStencil()->getContentSize().width * sprite->getStencil()->getScaleX(), 50.0f);
    EXPECT_EQ(sprite->getChildrenCount(), 2u) << "the clipping node and the ring";
    EXPECT_EQ(sprite->fotoSprite()->getParent(), sprite->getClippingNode());
}

TEST_F(RemoteSpriteTest, FourFailuresGiveOneCallbackWithoutThePicture) {
    int calls = 0;
    RemoteSprite* sprite = make("http://c/missing.png", [&](RemoteSprite*) { ++calls; });
    for (int attempt = 0; attempt < 4; ++attempt) {
        ASSERT_EQ(http.sent.size(), static_cast<std::size_t>(attempt + 1));
        // The tag is the URL with the attempt number added, from 0 to 3, which tells the four
        // requests for one address apart.
        EXPECT_EQ(http.sent.back()->tag, "http://c/missing.png" + std::to_string(attempt));
        // The last reply has status 200 but does not decode, and it counts as a failure like the
        // 404s. No clock is moved, so these retries follow at once, without a wait.
        http.answerLast(attempt == 3 ? 200 : 404, attempt == 3 ? "not a picture" : "");
    }
    EXPECT_EQ(http.sent.size(), 4u);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(sprite->isDownloaded());
    // The flag stays set after giving up, so isDownloaded is the one that tells whether a picture
    // came.
    EXPECT_TRUE(sprite->getIsDownloading());
}

TEST_F(RemoteSpriteTest, DownloadCachesSavesAndKeepsThePlaceholderWidth) {
    bool downloadingInside = false;
    RemoteSprite* sprite = make(
        "http://c/brenvia/fb/face.png",
        [&](RemoteSprite* s) { downloadingInside = s->getIsDownloading(); }, true, folder.string());
    // Read before the answer, because the download swaps the texture. A picture 100 wide then
    // needs a scale of this width divided by 100.
    const float placeholderWidth = sprite->fotoSprite()->getContentSize().width;
    http.answerLast(200, png(100, 100));
    // After a download the callback runs before the flag is cleared, whereas a picture from the
    // cache reports false inside its callback.
    EXPECT_TRUE(downloadingInside);
    EXPECT_FALSE(sprite->getIsDownloading());
    engine::Texture2D* first =
        engine::TextureCache::getInstance()->getTextureForKey("http://c/brenvia/fb/face.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sprite->fotoSprite()->getTexture(), first);
    EXPECT_FLOAT_EQ(sprite->fotoSprite()->getContentSize().width *
                        sprite->fotoSprite()->getScaleX(),
                    placeholderWidth);
    // The saved name is the last segment of the URL, so the folders "brenvia/fb" are not rebuilt
    // on disk.
    EXPECT_TRUE(std::filesystem::exists(folder / "face.png"));

    sprite->reDownload(
        "", "", [](RemoteSprite*) {}, nullptr, true);
    EXPECT_TRUE(sprite->getCreateFromCache()) << "found in the cache: no new request";
    RemoteSprite* again = make("http://c/brenvia/fb/face.png", [](RemoteSprite*) {});
    engine::TextureCache::getInstance()->removeTextureForKey("unused");
    // Gives up the old picture before the sprite takes another address. The new one is not cached,
    // so this time a request goes out and is answered below.
    again->recycle();
    again->reDownload(
        "http://c/other.png", "", [](RemoteSprite*) {}, nullptr, true);
    http.answerLast(200, png(30, 30));
    EXPECT_NE(engine::TextureCache::getInstance()->getTextureForKey("http://c/other.png"), nullptr);
}

TEST_F(RemoteSpriteTest, ANewDownloadReplacesTheCachedTexture) {
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    make("http://c/same.png", [](RemoteSprite*) {});
    // Another screen caches the same address while this download is in flight.
    engine::Texture2D* old = cache->addImage(engine::Image(10, 10), "http://c/same.png");
    // Keeps the old texture alive past its removal from the cache. Otherwise the new one could be
    // given the same address and the comparison of pointers would mean nothing.
    old->retain();
    http.answerLast(200, png(12, 12));
    engine::Texture2D* now = cache->getTextureForKey("http://c/same.png");
    EXPECT_NE(now, old);
    // A width of 12 comes from the download and 10 from the other screen, so the newer picture has
    // won.
    EXPECT_EQ(now->getPixelsWide(), 12);
    old->release();
}

TEST_F(RemoteSpriteTest, RemovedSpriteCancelsItsDownload) {
    int calls = 0;
    RemoteSprite* sprite = make("http://c/gone.png", [&](RemoteSprite*) { ++calls; });
    const auto request = http.sent.back();
    sprite->removeFromParent();
    // Lets a frame pass so that the removed sprite is really destroyed; it is that which cancels
    // the request.
    director->advance(1.0 / 60);
    EXPECT_TRUE(http.wasCancelled(request));
    http.answer(request, 200, png(4, 4));
    EXPECT_EQ(calls, 0);
}

TEST(RemoteSpriteSaveName, OnlyPlainFileNames) {
    // The query is cut before the name is judged, so "pic.jpg?sig=1" is accepted. An empty last
    // segment, the dot names and a backslash are refused, as they could not name a plain file in
    // the folder.
    const std::pair<const char*, bool> cases[] = {
        {"http://c/brenvia/icon_topic/sains.png", true},
        {"http://c/pic.jpg?sig=1", true},
        {"http://c/dir/", false},
        {"http://c/..", false},
        {"http://c/.", false},
        {"http://c/a\\b.png", false},
    };
    for (const auto& [url, ok] : cases) {
        std::string name;
        EXPECT_EQ(RemoteSprite::saveName(url, name), ok) << url;
    }
    std::string name;
    // 256 characters is one more than the 255 that common file systems allow for a name.
    EXPECT_FALSE(RemoteSprite::saveName("http://c/" + std::string(256, 'a'), name));
    EXPECT_FALSE(RemoteSprite::saveName(std::string("http://c/a\0b", 12), name));
}

TEST_F(RemoteSpriteTest, IconsFromTheFolderOrDownloaded) {
    World* world = World::getInstance();
    world->_iconLocalPath = (folder / "icon_topic").string() + "/";
    world->_iconServerPath = "http://c/brenvia/icon_topic/";
    world->_iconFolder = "icon_topic/";
    std::filesystem::create_directories(folder / "icon_topic");
    { std::ofstream(folder / "icon_topic" / "sains.png", std::ios::binary) << png(8, 8); }
    // True means the icon was found on disk and is in the cache already, so the callback is not
    // used. The key is the icon folder plus the name, not the full path.
    EXPECT_TRUE(remote_pictures::loadIconExternal("sains.png", [](RemoteSprite*) { FAIL(); }));
    EXPECT_NE(engine::TextureCache::getInstance()->getTextureForKey("icon_topic/sains.png"),
              nullptr);
    EXPECT_TRUE(http.sent.empty());

    int calls = 0;
    // False means the picture is still to come. The address is the server path plus the name, and
    // the file is saved beside the local icons once it arrives.
    EXPECT_FALSE(remote_pictures::loadIconExternal("sejarah.png", [&](RemoteSprite*) { ++calls; }));
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(http.sent[0]->url, "http://c/brenvia/icon_topic/sejarah.png");
    http.answerLast(200, png(8, 8));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(world->getIconPath("sejarah.png"), "http://c/brenvia/icon_topic/sejarah.png");
    EXPECT_TRUE(std::filesystem::exists(folder / "icon_topic" / "sejarah.png"));
}

TEST_F(RemoteSpriteTest, IconNamesNeverLeaveTheIconFolder) {
    World* world = World::getInstance();
    world->_iconLocalPath = (folder / "icon_topic").string() + "/";
    world->_iconServerPath = "http://c/brenvia/icon_topic/";
    world->_iconFolder = "icon_topic/";
    std::filesystem::create_directories(folder / "icon_topic");
    { std::ofstream(folder / "secret.png", std::ios::binary) << png(8, 8); }
    // With this search path "icon_topic/../secret.png" would lead to a real picture, so the test
    // fails if the name is not refused before the lookup.
    engine::FileUtils::getInstance()->setSearchPaths({folder.string()});
    // A refused name is a failed download: reported once, on the next frame (the callers count
    // the download after the call), with no picture, so no screen waits for it.
    std::vector<std::string> failed;
    const auto record = [&](const char* name) {
        // Keeps the bare pointer to the name, so the string passed in has to live until the
        // callback runs; the refused list below outlives both frames.
        return [&failed, name](RemoteSprite* icon) {
            ASSERT_NE(icon, nullptr);
            EXPECT_FALSE(icon->isDownloaded());
            failed.emplace_back(name);
        };
    };
    const std::vector<std::string> refused = {"../secret.png", "..", "a/b.png", "a\\b.png"};
    for (const std::string& name : refused) {
        EXPECT_EQ(world->getIconPath(name), "") << name;
        EXPECT_FALSE(remote_pictures::loadIconExternal(name, record(name.c_str()))) << name;
    }
    EXPECT_TRUE(failed.empty()) << "never during the call";
    // The second frame would bring out a repeated report, since the list must match the refused
    // names exactly, in order and without doubles.
    frame();
    frame();
    EXPECT_EQ(failed, refused);
    engine::FileUtils::getInstance()->setSearchPaths({});
    EXPECT_EQ(engine::TextureCache::getInstance()->getTextureForKey("icon_topic/../secret.png"),
              nullptr);
    EXPECT_TRUE(http.sent.empty()) << "a refused name is never requested";

    // Leaves the director without a scene, so even a proper name cannot be downloaded. It fails in
    // the same way, on the next frame and without a request.
    director->reset();
    ASSERT_EQ(director->getRunningScene(), nullptr);
    failed.clear();
    EXPECT_FALSE(remote_pictures::loadIconExternal("sejarah.png", record("sejarah.png")));
    frame();
    EXPECT_EQ(failed, std::vector<std::string>{"sejarah.png"}) << "no scene to hold the download";
    EXPECT_TRUE(http.sent.empty());
}

TEST_F(RemoteSpriteTest, ProfilePictureFromTheCacheOrRemote) {
    engine::TextureCache::getInstance()->addImage(engine::Image(200, 200), "http://g/me.png");
    engine::Node* cached =
        remote_pictures::loadProfilePicture("http://g/me.png", FacebookHelper::LARGE, true);
    // A cached photo comes back as a plain node with the clipping node and the ring, not as a
    // RemoteSprite, so callers must not cast the result without a check.
    EXPECT_EQ(dynamic_cast<RemoteSprite*>(cached), nullptr);
    ASSERT_EQ(cached->getChildrenCount(), 2u);
    auto* clip = dynamic_cast<engine::ClippingNode*>(cached->getChildren()[0]);
    ASSERT_NE(clip, nullptr);
    auto* photo = dynamic_cast<engine::Sprite*>(clip->getChildren()[0]);
    // The photo is scaled to the frame: 200 wide times 0.43 gives 86.
    EXPECT_FLOAT_EQ(photo->getContentSize().width * photo->getScaleX(), 86.0f);

    engine::Node* remote = remote_pictures::loadProfilePicture("http://g/other.png", 7, false);
    auto* sprite = dynamic_cast<RemoteSprite*>(remote);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->getIsDownloading());
    EXPECT_EQ(http.sent.back()->url, "http://g/other.png");
    // The last argument asks for the ring: true gave two children above, false leaves the clipping
    // node alone.
    EXPECT_EQ(sprite->getChildrenCount(), 1u) << "no ring";
}

} // namespace
