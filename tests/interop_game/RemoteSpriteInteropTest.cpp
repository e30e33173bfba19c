/*
 * Downloads pictures from the server into RemoteSprite and checks both the good and the failing
 * outcome. SetUp() first builds a private copy of the content folder with an extra JPEG, then
 * starts the fixture, then loads the sprite frames and installs the HTTP client. Each test adds
 * sprites to the running scene through download() and pumps frames until their callbacks have
 * counted up. Teardown removes the sprites before it takes the client away.
 */
#include "DevServerFixture.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/texture/SpriteFrameCache.h"
#include "engine/texture/TextureCache.h"
#include "engine_render/JpegBytes.h"
#include "platform/Services.h"
#include "ui/RemoteSprite.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Pictures from the content server's paths: the committed PNGs and a JPEG made for the test in
// a copy of the content folder.
class RemoteSpriteInteropTest : public DevServerFixture {
protected:
    std::string contentDir() const override { return content.string(); }

    void SetUp() override {
        content = fs::temp_directory_path() / ("brenvia_content_" + std::to_string(getpid()));
        // A folder left by an earlier process with the same id would otherwise mix with the fresh
        // copy.
        fs::remove_all(content);
        fs::copy(fs::path(BRENVIA_SOURCE_DIR) / "devserver" / "content", content,
                 fs::copy_options::recursive);
        engine::Image picture(64, 48);
        for (std::size_t i = 0; i < picture.byteSize(); ++i) {
            // Every fourth byte is an opaque alpha; the others follow i * 7 cut to eight bits, so
            // byte 37 is 259 - 256 = 3.
            picture.data()[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : i * 7);
        }
        const std::vector<std::uint8_t> jpeg = testpix::encodeJpeg(picture, 90);
        // The temporary stream closes at the end of this statement, so the picture is fully
        // written before the server starts.
        std::ofstream(content / "gambar_soal" / "foto_uji.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()),
                   static_cast<std::streamsize>(jpeg.size()));
        DevServerFixture::SetUp();
        // The root must be set before the atlas is loaded, because the atlas path is relative.
        engine::FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) +
                                                          "/resources");
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ui/ui_atlas.json");
        platform::services().http = http.get();
    }
    void TearDown() override {
        // Sprites leave the scene and one more frame runs while the HTTP client is still set.
        engine::Director::getInstance()->getRunningScene()->removeAllChildren();
        engine::Director::getInstance()->advance(1.0 / 60);
        platform::services().http = nullptr;
        DevServerFixture::TearDown();
        fs::remove_all(content);
    }

    // `calls` is captured by reference and must outlive the sprite's callback. The scene holds the
    // sprite, so the returned pointer is good while it stays a child there.
    RemoteSprite* download(const std::string& path, int& calls) {
        RemoteSprite* sprite = RemoteSprite::createWithURL(
            mainBase() + path, "sample_ingame.png", true, [&calls](RemoteSprite*) { ++calls; }, 86,
            true, false, nullptr, "");
        engine::Director::getInstance()->getRunningScene()->addChild(sprite);
        return sprite;
    }

    fs::path content;
};

TEST_F(RemoteSpriteInteropTest, PngAndJpegArriveInTheTextureCache) {
    const std::string png = "/brenvia/fb/fb_profile_01.png";
    const std::string jpeg = "/brenvia/gambar_soal/foto_uji.jpg";
    int pngCalls = 0;
    int jpegCalls = 0;
    RemoteSprite* first = download(png, pngCalls);
    RemoteSprite* second = download(jpeg, jpegCalls);
    ASSERT_TRUE(pumpUntil([&] { return pngCalls > 0 && jpegCalls > 0; }));
    EXPECT_TRUE(first->isDownloaded());
    EXPECT_TRUE(second->isDownloaded());
    // The texture is cached under the full URL, not the path alone.
    engine::Texture2D* photo =
        engine::TextureCache::getInstance()->getTextureForKey(mainBase() + jpeg);
    ASSERT_NE(photo, nullptr);
    // Unequal sides would reveal swapped dimensions. Pixel values are not compared, as JPEG is
    // lossy.
    EXPECT_EQ(photo->getPixelsWide(), 64);
    EXPECT_EQ(photo->getPixelsHigh(), 48);
    EXPECT_EQ(second->fotoSprite()->getTexture(), photo);
}

TEST_F(RemoteSpriteInteropTest, AMissingPictureEndsInThePlaceholder) {
    int calls = 0;
    RemoteSprite* sprite = download("/brenvia/gambar_soal/tidak_ada.png", calls);
    ASSERT_TRUE(pumpUntil([&] { return calls > 0; }));
    // The condition is never true, so this runs frames for 0.2 seconds, in which a second callback
    // would raise the count above 1.
    pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(sprite->isDownloaded());
    // The flag stays set after a failed download, so it does not tell whether a request is still
    // running; isDownloaded() and the callback give the outcome.
    EXPECT_TRUE(sprite->getIsDownloading());
    EXPECT_EQ(sprite->fotoSprite()->getSpriteFrame(),
              engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("sample_ingame.png"));
}

} // namespace
