/*
 * Covers the JSON helpers on their own and then through the readers built on them. The first tests
 * fix what a lookup returns for an absent or mistyped member and where the depth limit lies. The
 * last one feeds hugely nested text to the socket, atlas, layout, question and Facebook readers
 * and expects from each the result it gives for ordinary bad input.
 */
#include "engine/base/JsonRead.h"
#include "core/Base64.h"
#include "core/Tools.h"
#include "core/World.h"
#include "engine/texture/AtlasFile.h"
#include "engine/ui/LayoutLoader.h"
#include "platform/net/socketio/SocketIOPacket.h"
#include "services/FacebookHelper.h"
#include "support/engine/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(JsonRead, MissingOrMistypedMembersReadAsAbsent) {
    rapidjson::Document doc;
    doc.Parse(R"({"a":"x","n":5,"o":{"p":{"q":"deep"},"s":[1]}})");
    EXPECT_EQ(engine::json::text(doc, {"a"}), "x");
    EXPECT_EQ(engine::json::text(doc, {"o", "p", "q"}), "deep");
    EXPECT_EQ(engine::json::text(doc, std::string("a")), "x");
    // The paths end at a number, a missing key, an array and an object, or try to step through an
    // array or a string. stringAt answers nullptr for them and text answers "", so only stringAt
    // can tell an absent member from an empty string.
    const std::initializer_list<const char*> absent[] = {{"n"},           {"zz"},     {"o", "s"},
                                                         {"o", "s", "t"}, {"a", "b"}, {"o", "p"}};
    for (const auto& path : absent) {
        EXPECT_EQ(engine::json::stringAt(doc, path), nullptr);
        EXPECT_EQ(engine::json::text(doc, path), "");
    }
    // The root may be an array as well; member has to check for that, since RapidJSON's own member
    // lookup requires an object.
    doc.Parse("[1,2]");
    EXPECT_EQ(engine::json::member(doc, "a"), nullptr);
    EXPECT_EQ(engine::json::text(doc, {"a"}), "");
}

// Wraps inner in depth levels: nested(2, "[", "]") gives "[[1]]". An empty close leaves the text
// unterminated.
std::string nested(int depth, const std::string& open, const std::string& close,
                   const std::string& inner = "1") {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += open;
    }
    text += inner;
    for (int i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

using support::LogCapture;

TEST(JsonRead, ParsesUpToTheDepthLimitAndRefusesDeeperAsOneLoggedError) {
    const int limit = engine::json::kMaxDepth;
    rapidjson::Document doc;
    ASSERT_TRUE(engine::json::parse(doc, nested(limit, "[", "]"), "test"));
    EXPECT_TRUE(doc.IsArray());
    // The inner "[]" is a level too, so limit - 1 objects around it reach exactly the limit.
    ASSERT_TRUE(engine::json::parse(doc, nested(limit - 1, "{\"k\":", "}", "[]"), "test"));

    // The first two are one level too deep. The last two never close, so the depth error has to
    // come before the end of the text is reached.
    const std::string bombs[] = {nested(limit + 1, "[", "]"), nested(limit, "{\"k\":", "}", "[]"),
                                 std::string(2'000'000, '['), nested(1'000'000, "{\"a\":", "")};
    for (const std::string& bomb : bombs) {
        LogCapture log;
        // Starts from a non-null document, so the IsNull check proves that the failed parse
        // emptied it.
        doc.SetObject();
        EXPECT_FALSE(engine::json::parse(doc, bomb, "the bomb"));
        EXPECT_TRUE(doc.IsNull());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("the bomb"), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find("nested deeper than 64"), std::string::npos) << log.lines[0];
    }
    std::string error;
    // The text is five characters long, so offset 5 is its end, where the value is missing.
    EXPECT_FALSE(engine::json::parseQuietly(doc, "{\"a\":", &error));
    EXPECT_NE(error.find("at offset 5"), std::string::npos) << error;
}

// A bomb that the question payload carries: a 2.6 KB Base64 text that inflates to two million
// brackets.
std::string payloadBomb() {
    Tools* tools = Tools::getInstance();
    const std::string packed = tools->compress_string(std::string(2'000'000, '['), 9);
    return base64_encode(reinterpret_cast<const unsigned char*>(packed.data()),
                         static_cast<unsigned>(packed.size()));
}

TEST(JsonRead, EveryReaderTurnsANestingBombIntoAnOrdinaryFailure) {
    const std::string bomb(2'000'000, '[');
    // Closed properly, so nothing but its depth can make it fail, unlike the bare brackets above.
    const std::string objectBomb = nested(500'000, "{\"a\":", "}");
    LogCapture log;
    for (const std::string& text : {bomb, objectBomb}) {
        platform::SocketIOEventArguments event;
        // Here the nesting sits inside an otherwise valid event array, as the argument of the
        // event.
        EXPECT_FALSE(platform::parseSocketIOEvent("[\"message\"," + text + "]", event));
        std::string frame;
        EXPECT_FALSE(platform::encodeSocketIOEvent("/", "message", text, frame));

        std::string error;
        EXPECT_FALSE(engine::parseAtlasFile(text, error).has_value());
        EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
        EXPECT_EQ(engine::ui::LayoutLoader::loadString(text, "bomb.json"), nullptr);

        EXPECT_TRUE(World::getInstance()->parseSoal(text).empty());
        EXPECT_EQ(FacebookHelper::getInstance()->parseFBDataJSON(text).count("error"), 1u);
    }
    const std::string packed = payloadBomb();
    // The packed text is small, so a limit on its length would let it through; the refusal has to
    // come from parsing the inflated text.
    EXPECT_LT(packed.size(), 4096u);
    EXPECT_TRUE(
        World::getInstance()->parseSoal(Tools::getInstance()->uncompressBase64(packed)).empty());
}

} // namespace
