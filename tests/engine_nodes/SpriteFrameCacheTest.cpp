/*
 * Checks the sprite frame cache from both sides: that the shipped atlas is registered faithfully,
 * and that a faulty atlas file is refused as a whole. The first test reads the atlas JSON on its
 * own and compares it with what the cache reports. The other tests write small atlas files beside
 * a generated sheet, pass the full path to the cache and look at the return value, the registered
 * frames and the captured log. The cache and the texture cache are shared singletons, so a frame
 * count is taken before the faulty files are tried.
 */
#include "engine/texture/SpriteFrameCache.h"
#include "NodeTestSupport.h"
#include "engine/platform/FileUtils.h"
#include "engine/texture/TextureCache.h"

#include <rapidjson/document.h>

#include <fstream>

namespace {

using namespace engine;
using nodetest::LogCapture;
using nodetest::TempDir;

class SpriteFrameCacheTest : public nodetest::NodeTest {
protected:
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
};

TEST_F(SpriteFrameCacheTest, TheCommittedAtlasRegistersEveryFrameWithItsSlice) {
    const std::string json = FileUtils::getInstance()->getStringFromFile("ui/ui_atlas.json");
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    ASSERT_TRUE(doc.IsObject());
    Texture2D* texture = TextureCache::getInstance()->addImage("ui/ui_atlas.png");
    for (const auto& item : doc["frames"].GetArray()) {
        SpriteFrame* frame = frames->getSpriteFrameByName(item["name"].GetString());
        ASSERT_NE(frame, nullptr) << item["name"].GetString();
        EXPECT_EQ(frame->getRect(), Rect(item["x"].GetFloat(), item["y"].GetFloat(),
                                         item["w"].GetFloat(), item["h"].GetFloat()));
        // A slice is optional for each frame, so the cache has to report one exactly when the JSON
        // entry has that member.
        EXPECT_EQ(frame->hasSlice(), item.HasMember("slice"));
        EXPECT_EQ(frame->getTexture()->getPixelsWide(), texture->getPixelsWide());
    }
    SpriteFrame* kotak = frames->getSpriteFrameByName("kotak.png");
    ASSERT_NE(kotak, nullptr);
    // These literals don't depend on the JSON parsed above. Edges of 16 and 16 leave a centre 16
    // wide; 16 and 19 leave one 13 high. Only the bottom edge differs, so mixing it up with
    // another edge would fail.
    EXPECT_EQ(kotak->getOriginalSize(), Size(48, 48));
    EXPECT_EQ(kotak->getSlice().left, 16);
    EXPECT_EQ(kotak->getSlice().top, 16);
    EXPECT_EQ(kotak->getSlice().right, 16);
    EXPECT_EQ(kotak->getSlice().bottom, 19);
    EXPECT_EQ(frames->getSpriteFrameByName("no_such_frame.png"), nullptr);
}

// Gives each test a directory with a valid 64 x 32 sheet, so that a refusal comes from the JSON
// written by the test and not from a missing picture.
class BadAtlasTest : public SpriteFrameCacheTest {
protected:
    void SetUp() override {
        SpriteFrameCacheTest::SetUp();
        ASSERT_TRUE(testpix::solid(64, 32, 255, 255, 255).saveToPng(dir.file("sheet.png")));
    }

    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = dir.file(name);
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before the path is handed to the cache.
        std::ofstream(path) << text;
        return path;
    }

    TempDir dir{"atlas"};
};

TEST_F(BadAtlasTest, AGoodFileLoadsAndItsFramesCanBeRemovedTogether) {
    // The unknown member "later" must not stop the load. Frame t_b ends at 12 + 50 = 62 of 64
    // across and at 2 + 30 = 32 of 32 down, so touching the sheet's edge is allowed.
    const std::string path = write(
        "good.json", R"({"version":1,"texture":"sheet.png","width":64,"height":32,"later":true,
        "frames":[{"name":"t_a","x":0,"y":0,"w":10,"h":10},
                  {"name":"t_b","x":12,"y":2,"w":50,"h":30,"slice":{"left":4,"top":5,"right":6,"bottom":7}}]})");
    ASSERT_TRUE(frames->addSpriteFramesWithFile(path));
    ASSERT_NE(frames->getSpriteFrameByName("t_b"), nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("t_b")->getRect(), Rect(12, 2, 50, 30));
    EXPECT_EQ(frames->getSpriteFrameByName("t_b")->getSlice().bottom, 7);
    // The JSON names only "sheet.png"; the texture is cached under the full path beside the atlas
    // file.
    EXPECT_NE(TextureCache::getInstance()->getTextureForKey(dir.file("sheet.png")), nullptr);
    frames->removeSpriteFramesFromFile(path);
    EXPECT_EQ(frames->getSpriteFrameByName("t_a"), nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("t_b"), nullptr);
    // Removal goes by file, so a frame from another atlas has to survive.
    EXPECT_NE(frames->getSpriteFrameByName("kotak.png"), nullptr);
}

TEST_F(BadAtlasTest, ABadFileLogsOneLineAndRegistersNothing) {
    // The head ends in a comma so that each case can append its own "frames" member. The valid
    // frame goes before the faulty one in most frame cases, which would expose a loader that
    // registers frames as it reads them.
    const std::string head = R"({"version":1,"texture":"sheet.png","width":64,"height":32,)";
    const std::string good = R"({"name":"t_good","x":0,"y":0,"w":10,"h":10})";
    // Each case breaks one rule, and `mentions` is text the log line must contain. For example, x
    // 60 plus width 5 is 65, beyond the sheet's 64; a declared height of 30 differs from the real
    // 32; slice edges 5 and 5 use up a width of 10 and leave no centre.
    struct Case {
        const char* name;
        std::string text;
        const char* mentions;
    } cases[] = {
        {"not_json", "{\"version\":1,", "JSON"},
        {"top_array", "[]", "object"},
        {"version_2", R"({"version":2,"texture":"sheet.png","width":64,"height":32,"frames":[]})",
         "version"},
        {"version_text",
         R"({"version":"1","texture":"sheet.png","width":64,"height":32,"frames":[]})", "version"},
        {"no_texture", R"({"version":1,"width":64,"height":32,"frames":[]})", "texture"},
        {"texture_path",
         R"({"version":1,"texture":"../sheet.png","width":64,"height":32,"frames":[]})", "texture"},
        {"texture_missing",
         R"({"version":1,"texture":"other.png","width":64,"height":32,"frames":[]})", "texture"},
        {"size_differs",
         R"({"version":1,"texture":"sheet.png","width":64,"height":30,"frames":[]})", "height"},
        {"frames_object", head + R"("frames":{}})", "frames"},
        {"frame_outside",
         head + R"("frames":[)" + good + R"(,{"name":"t_x","x":60,"y":0,"w":5,"h":5}]})", "t_x"},
        {"negative_x",
         head + R"("frames":[)" + good + R"(,{"name":"t_x","x":-1,"y":0,"w":5,"h":5}]})", "\"x\""},
        {"zero_width",
         head + R"("frames":[)" + good + R"(,{"name":"t_x","x":0,"y":0,"w":0,"h":5}]})", "\"w\""},
        {"float_height",
         head + R"("frames":[)" + good + R"(,{"name":"t_x","x":0,"y":0,"w":5,"h":5.5}]})", "\"h\""},
        {"empty_name", head + R"("frames":[{"name":"","x":0,"y":0,"w":5,"h":5}]})", "name"},
        {"duplicate", head + R"("frames":[)" + good + "," + good + "]}", "duplicate"},
        {"slice_no_centre",
         head + R"("frames":[)" + good +
             R"(,{"name":"t_x","x":0,"y":0,"w":10,"h":10,"slice":{"left":5,"top":1,"right":5,"bottom":1}}]})",
         "slice"},
        {"slice_missing_member",
         head +
             R"("frames":[{"name":"t_x","x":0,"y":0,"w":10,"h":10,"slice":{"left":1,"top":1,"right":1}}]})",
         "bottom"},
    };
    const std::size_t before = frames->getSpriteFrameCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(std::string(c.name) + ".json", c.text);
        // A fresh capture in each round keeps the line count from including earlier cases.
        LogCapture capture;
        EXPECT_FALSE(frames->addSpriteFramesWithFile(path));
        // This has to be an ASSERT, because the next checks index the first line.
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_NE(capture.lines[0].find(path), std::string::npos) << capture.lines[0];
        EXPECT_NE(capture.lines[0].find(c.mentions), std::string::npos) << capture.lines[0];
        // The count catches any leftover frame, whatever its name; the lookup below names the
        // likeliest one.
        EXPECT_EQ(frames->getSpriteFrameCount(), before);
        EXPECT_EQ(frames->getSpriteFrameByName("t_good"), nullptr);
    }
    LogCapture capture;
    EXPECT_FALSE(frames->addSpriteFramesWithFile("ui/missing_atlas.json"));
    EXPECT_EQ(capture.lines.size(), 1u);
}

} // namespace
