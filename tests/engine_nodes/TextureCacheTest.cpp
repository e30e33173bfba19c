/*
 * Exercises the texture cache through its synchronous, in-memory and asynchronous ways in, then a
 * texture on its own with two renderers. Textures are found by key, and the tests follow what a
 * key holds after loading, replacing, removal, eviction under a byte budget, failure and a
 * director reset. Asynchronous loads need frames to be advanced before a decoded picture is
 * delivered, so those tests pump the director. The cache is a singleton, so a test that changes
 * its budget must put it back.
 */
#include "engine/texture/TextureCache.h"
#include "NodeTestSupport.h"
#include "engine_render/JpegBytes.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace engine;
using nodetest::LogCapture;
using nodetest::TempDir;
using testpix::jpegBytes;

// Binary mode keeps the bytes unchanged. An empty vector still creates a file, of length zero, and
// the stream closes on return, before the path is loaded.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

class TextureCacheTest : public nodetest::NodeTest {
protected:
    TextureCache* cache = TextureCache::getInstance();

    // Runs frames until `done` or a generous limit; the decode happens on the worker.
    void runFramesUntil(const std::function<bool()>& done) {
        // The condition is tested before each frame, so none runs once it holds. The limit is 2000
        // rounds of at least 2 ms, about 4 seconds, and reaching it is not reported here: callers
        // check the result themselves.
        for (int i = 0; i < 2000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            director->advance(Director::DEFAULT_ANIMATION_INTERVAL);
        }
    }
};

TEST_F(TextureCacheTest, LoadsOncePerKeyAndRemovesByKeyOrAll) {
    Texture2D* circle = cache->addImage("img/cir_60.png");
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->getPixelsWide(), 60);
    EXPECT_EQ(circle->getPixelsHigh(), 60);
    // A second load of the same key must hand back the same object, not an equal copy.
    EXPECT_EQ(cache->addImage("img/cir_60.png"), circle);
    EXPECT_EQ(cache->getTextureForKey("img/cir_60.png"), circle);
    EXPECT_EQ(cache->getKeyForTexture(circle), "img/cir_60.png");

    ASSERT_NE(cache->addImage("img/face_60.png"), nullptr);
    // The test holds no reference of its own to `circle`, so the pointer is not used after this
    // removal.
    cache->removeTextureForKey("img/cir_60.png");
    EXPECT_EQ(cache->getTextureForKey("img/cir_60.png"), nullptr);
    EXPECT_NE(cache->getTextureForKey("img/face_60.png"), nullptr);
    cache->removeAllTextures();
    EXPECT_EQ(cache->getTextureCount(), 0u);
}

TEST_F(TextureCacheTest, ATotalBudgetDropsTheLeastRecentlyUsedFirst) {
    // The byte totals below are exact, so nothing from elsewhere may remain in the cache.
    cache->removeAllTextures();
    // A destructor does the restoring because a failed ASSERT leaves the test early, and the small
    // budget would then carry over to later tests.
    struct DefaultBudgetAfter {
        ~DefaultBudgetAfter() {
            TextureCache::getInstance()->setByteBudget(TextureCache::DEFAULT_BYTE_BUDGET);
        }
    } restore;
    // 10 x 10 pictures of 400 decoded bytes, three of them to the budget.
    const Image picture = testpix::solid(10, 10, 0, 0, 255);
    cache->setByteBudget(1200);
    // Lists the keys still cached, in this fixed order. Each lookup also counts as a use, so
    // calling it refreshes the order of eviction.
    const auto held = [&] {
        std::string keys;
        for (const char* key : {"a", "b", "c", "d", "big"}) {
            keys += cache->getTextureForKey(key) ? key : "";
        }
        return keys;
    };
    for (const char* key : {"a", "b", "c"}) {
        ASSERT_NE(cache->addImage(picture, key), nullptr);
    }
    // Three times 400 is exactly the budget, and nothing is dropped: the limit itself is still
    // allowed.
    EXPECT_EQ(cache->getCachedBytes(), 1200u);
    ASSERT_NE(cache->getTextureForKey("a"), nullptr);
    // Shown somewhere: a dropped texture lives on where it is used.
    RefPtr<Texture2D> shown(cache->getTextureForKey("b"));
    // The lookups ran a, b, c, a, which leaves b as the oldest although a was added first. Adding
    // d would make 1600 bytes, so b goes and the total is 1200 again.
    ASSERT_NE(cache->getTextureForKey("c"), nullptr);
    ASSERT_NE(cache->getTextureForKey("a"), nullptr);
    ASSERT_NE(cache->addImage(picture, "d"), nullptr);
    EXPECT_EQ(cache->getTextureCount(), 3u);
    EXPECT_EQ(cache->getTextureForKey("b"), nullptr) << "looked up longest ago";
    EXPECT_EQ(shown->getPixelsWide(), 10);
    EXPECT_EQ(cache->getCachedBytes(), 1200u);

    // The new picture takes 5 x 10 x 4 = 200 bytes in place of the old 400, so 1200 becomes 1000.
    ASSERT_NE(cache->addImage(testpix::solid(5, 10, 0, 0, 255), "a"), nullptr);
    EXPECT_EQ(cache->getCachedBytes(), 1000u) << "a replaced picture counts once";
    // 20 x 20 x 4 is 1600 bytes, over the budget by itself. The others are dropped, but the newest
    // picture is kept so that the caller gets a usable texture.
    ASSERT_NE(cache->addImage(testpix::solid(20, 20, 0, 0, 255), "big"), nullptr);
    EXPECT_EQ(held(), "big") << "a picture beyond the budget stays alone";
    EXPECT_EQ(cache->getCachedBytes(), 1600u);

    cache->setByteBudget(TextureCache::DEFAULT_BYTE_BUDGET);
    for (const char* key : {"a", "b", "c"}) {
        ASSERT_NE(cache->addImage(picture, key), nullptr);
    }
    // By age the cache holds big, a, b, c. Room for 800 bytes means two small pictures, so big and
    // a are dropped without waiting for another add.
    cache->setByteBudget(800);
    EXPECT_EQ(held(), "bc") << "a lower budget drops at once, oldest first";
    // Both ways of removing, by key and by texture, have to give their bytes back.
    cache->removeTextureForKey("b");
    cache->removeTexture(cache->getTextureForKey("c"));
    EXPECT_EQ(cache->getCachedBytes(), 0u);
}

TEST_F(TextureCacheTest, AnImageUnderAKeyReplacesWhatTheKeyHeld) {
    const Image red = testpix::solid(3, 2, 255, 0, 0);
    Texture2D* first = cache->addImage(red, "http://pics.example/a.png");
    ASSERT_NE(first, nullptr);
    // Holding the first texture keeps it alive after the replacement. It also stops its address
    // from being reused, without which comparing the two pointers would prove little.
    RefPtr<Texture2D> kept(first);
    Texture2D* second = cache->addImage(&red, "http://pics.example/a.png");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(cache->getTextureForKey("http://pics.example/a.png"), second);
    // The value packs red, green, blue and alpha from the top byte down. Pixel (2, 1) is the last
    // of the 3 x 2 picture, so the whole copy is covered.
    EXPECT_EQ(second->getImage().pixel(2, 1), 0xFF0000FFu);
    // A sprite that holds the old texture keeps it.
    EXPECT_EQ(kept->getPixelsWide(), 3);

    LogCapture capture;
    // An empty image and a null pointer are both refused with one line each. The cast gives the
    // null a type, so that the pointer overload is chosen.
    EXPECT_EQ(cache->addImage(Image(), "empty"), nullptr);
    EXPECT_EQ(cache->addImage(static_cast<const Image*>(nullptr), "none"), nullptr);
    EXPECT_EQ(capture.lines.size(), 2u);
    EXPECT_EQ(cache->getTextureForKey("empty"), nullptr);
}

TEST_F(TextureCacheTest, DamagedPicturesGiveNullAndOneErrorLine) {
    const TempDir dir("damaged");
    std::vector<std::uint8_t> png = testpix::solid(8, 8, 10, 20, 30).encodePng();
    std::vector<std::uint8_t> badCrc = png;
    // A PNG starts with 8 signature bytes and a 25 byte header chunk, 33 in all. Byte 40 lies
    // beyond them, so the header still reads well and the damage only shows later.
    badCrc[40] ^= 0xFF;
    const std::vector<std::uint8_t> jpeg = jpegBytes();
    // The cases cover pictures cut in half, a JPEG of just three bytes, content that is no picture
    // and a file with no content.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"cut.png", std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2)},
        {"crc.png", badCrc},
        {"cut.jpg", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)},
        {"header.jpg", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 3)},
        {"noise.png", std::vector<std::uint8_t>(64, 0x5A)},
        {"empty.png", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        writeBytes(path, c.bytes);
        LogCapture capture;
        EXPECT_EQ(cache->addImage(path), nullptr);
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_NE(capture.lines[0].find(c.name), std::string::npos) << capture.lines[0];
        // A failed load must leave nothing under its key.
        EXPECT_EQ(cache->getTextureForKey(path), nullptr);
    }
    LogCapture capture;
    EXPECT_EQ(cache->addImage("img/not_there.png"), nullptr);
    EXPECT_EQ(capture.lines.size(), 1u);
}

TEST_F(TextureCacheTest, AsyncLoadsDecodeAwayAndCompleteOnTheMainThread) {
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<Texture2D*> delivered;
    std::vector<std::thread::id> threads;
    // Records the thread along with the texture, to prove later that delivery happened on the
    // test's own thread.
    auto callback = [&](Texture2D* texture) {
        delivered.push_back(texture);
        threads.push_back(std::this_thread::get_id());
    };
    cache->addImageAsync("img/cir_60.png", callback);
    // The same key is requested again while the first load is pending. Both callbacks must run,
    // and both must get the one cached texture.
    cache->addImageAsync("img/cir_60.png", callback);
    EXPECT_TRUE(delivered.empty()) << "completion must wait for a frame";
    runFramesUntil([&] { return delivered.size() == 2; });
    // Stops here if the wait ran out, since the checks below index both entries.
    ASSERT_EQ(delivered.size(), 2u);
    ASSERT_NE(delivered[0], nullptr);
    EXPECT_EQ(delivered[0], delivered[1]);
    EXPECT_EQ(delivered[0], cache->getTextureForKey("img/cir_60.png"));
    EXPECT_EQ(delivered[0]->getPixelsWide(), 60);
    EXPECT_EQ(threads[0], mainThread);
    EXPECT_EQ(threads[1], mainThread);

    // A cached key calls back at once.
    cache->addImageAsync("img/cir_60.png", callback);
    // No frame was advanced since the call, so the third delivery came from inside it.
    EXPECT_EQ(delivered.size(), 3u);
}

TEST_F(TextureCacheTest, FailedAsyncLoadsCallBackWithNullAndOneErrorLine) {
    const TempDir dir("async");
    const std::string broken = dir.file("broken.png");
    writeBytes(broken, std::vector<std::uint8_t>(40, 0x11));
    std::vector<Texture2D*> delivered;
    // The capture is in place before the request, because the failure may be logged at any moment
    // after it.
    LogCapture capture;
    cache->addImageAsync(broken, [&](Texture2D* texture) { delivered.push_back(texture); });
    runFramesUntil([&] { return !delivered.empty(); });
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], nullptr);
    EXPECT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(cache->getTextureForKey(broken), nullptr);

    // A missing file is noticed without decoding, so the callback gets its null during the call
    // and no frames are run.
    cache->addImageAsync("img/missing.png",
                         [&](Texture2D* texture) { delivered.push_back(texture); });
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1], nullptr);
    EXPECT_EQ(capture.lines.size(), 2u);
}

TEST_F(TextureCacheTest, AResetDropsLoadsInFlight) {
    int calls = 0;
    cache->addImageAsync("img/face_60.png", [&](Texture2D*) { ++calls; });
    // The reset comes before any frame is advanced, so the load cannot have been delivered yet.
    // The display is set up again afterwards because frames are about to run.
    director->reset();
    setUpDisplay(kWidth, kHeight, kWidth, kHeight);
    // Fifty rounds of at least 2 ms give the worker time to finish, so a result that wrongly
    // survived the reset would show up as a call.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        director->advance(Director::DEFAULT_ANIMATION_INTERVAL);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(cache->getTextureForKey("img/face_60.png"), nullptr);
    // The key loads again afterwards.
    cache->addImageAsync("img/face_60.png", [&](Texture2D*) { ++calls; });
    // The earlier load must not leave the key marked as busy, or this request would never
    // complete.
    runFramesUntil([&] { return calls == 1; });
    EXPECT_EQ(calls, 1);
}

TEST(Texture2D, KeepsSizeAndPixelsWithoutARenderer) {
    RefPtr<Texture2D> texture(Texture2D::create(testpix::solid(5, 4, 1, 2, 3, 4)));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getContentSize(), Size(5, 4));
    // Channels 1, 2, 3, 4 pack to 0x01020304, read at the last pixel of the 5 x 4 picture.
    EXPECT_EQ(texture->getImage().pixel(4, 3), 0x01020304u);
    // Locals are destroyed in reverse order, so both renderers are gone before the texture is
    // released.
    CairoRenderer a(4, 4), b(4, 4);
    const RendererTexture* forA = texture->getRendererTexture(a);
    // Asking again with the same renderer returns the object made the first time.
    EXPECT_EQ(texture->getRendererTexture(a), forA);
    EXPECT_NE(texture->getRendererTexture(b), nullptr);
}

} // namespace
