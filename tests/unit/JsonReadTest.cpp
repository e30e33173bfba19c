#include "engine/base/JsonRead.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonRead, MissingOrMistypedMembersReadAsAbsent) {
    rapidjson::Document doc;
    doc.Parse(R"({"a":"x","n":5,"o":{"p":{"q":"deep"},"s":[1]}})");
    EXPECT_EQ(engine::json::text(doc, {"a"}), "x");
    EXPECT_EQ(engine::json::text(doc, {"o", "p", "q"}), "deep");
    EXPECT_EQ(engine::json::text(doc, std::string("a")), "x");
    const std::initializer_list<const char*> absent[] = {{"n"},           {"zz"},     {"o", "s"},
                                                         {"o", "s", "t"}, {"a", "b"}, {"o", "p"}};
    for (const auto& path : absent) {
        EXPECT_EQ(engine::json::stringAt(doc, path), nullptr);
        EXPECT_EQ(engine::json::text(doc, path), "");
    }
    doc.Parse("[1,2]");
    EXPECT_EQ(engine::json::member(doc, "a"), nullptr);
    EXPECT_EQ(engine::json::text(doc, {"a"}), "");
}

} // namespace
