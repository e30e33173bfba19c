/*
 * Holds tables of inputs and results for the text helpers of a shared singleton, from replacing
 * and splitting to parsing numbers, colours and queries, and ends with a range check of its random
 * numbers. Several helpers edit their argument in place, so the loops copy the text first and the
 * const tables stay whole. Many cases sit at the edges: empty input, missing pieces and numbers
 * that wrap.
 */
#include "core/Tools.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace {

Tools& tools() {
    return *Tools::getInstance();
}

TEST(ToolsText, ReplaceAll) {
    struct Case {
        std::string text, from, to, expected;
    };
    // Going on behind the inserted text is what lets "b" to "bb" come to an end. An empty `from`,
    // which would match at every position, changes nothing.
    const Case cases[] = {
        {"https://a/https://b", "https", "http", "http://a/http://b"},
        {"aaaa", "aa", "a", "aa"}, // no overlaps, replacement not rescanned
        {"abc", "", "x", "abc"},
        {"abc", "b", "bb", "abbc"},
        {"", "a", "b", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        tools().replaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(ToolsText, NewlineToSpace) {
    // "\r\n" becomes one space, but "\n\r" is two separate breaks and gives two, hence the double
    // space before "e".
    std::string text = "a\r\nb\nc\rd\n\re";
    tools().newlineToSpace(text);
    EXPECT_EQ(text, "a b c d  e");
}

TEST(ToolsText, SplitAndJoin) {
    using V = std::vector<std::string>;
    // Empty pieces before a separator are kept, but nothing is added after a trailing one: "a,b,"
    // gives two pieces and "," a single empty one.
    EXPECT_EQ(tools().split("a,b,,c", ','), (V{"a", "b", "", "c"}));
    EXPECT_EQ(tools().split("a,b,", ','), (V{"a", "b"}));
    EXPECT_EQ(tools().split(",a", ','), (V{"", "a"}));
    EXPECT_EQ(tools().split("", ','), V{});
    EXPECT_EQ(tools().split(",", ','), (V{""}));

    V appended{"x"};
    // This overload appends to the vector and keeps what it already holds.
    tools().split("y z", ' ', appended);
    EXPECT_EQ(appended, (V{"x", "y", "z"}));

    EXPECT_EQ(tools().join({}, ", "), "");
    EXPECT_EQ(tools().join({"a"}, ", "), "a");
    EXPECT_EQ(tools().join({"a", "", "b"}, "-"), "a--b");
}

TEST(ToolsText, String2Int) {
    struct Case {
        std::string text;
        bool ok;
        int out;
    };
    // 777 shows whether the output was written at all. A bad character ends the parse but leaves
    // the digits read so far, without their sign: "-12a" fails with 12, and "+5" fails with 0.
    // Callers therefore have to check the result before using the number. 2147483648 is 2^31,
    // whose 32 bits read as INT_MIN, and it still counts as success.
    const int untouched = 777;
    const Case cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"-12", true, -12},
        {"12a", false, 12},
        {"-12a", false, 12},
        {"", false, untouched},
        {"-", false, untouched},
        {"+5", false, 0},
        {" 5", false, 0},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"4294967296", true, 0}, // wraps in 32 bits
        {"2147483648", true, INT_MIN},
    };
    for (const auto& c : cases) {
        int out = untouched;
        EXPECT_EQ(tools().String2Int(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
    }
}

TEST(ToolsText, StripDoubleQuotes) {
    // At most one quote goes from each end, so a doubled pair keeps its inner one, and a lone
    // quote leaves an empty text. The backslashes of escaped quotes stay.
    const std::pair<std::string, std::string> cases[] = {
        {"\"{\\\"a\\\":1}\"", "{\\\"a\\\":1}"},
        {"plain", "plain"},
        {"\"", ""},
        {"\"\"", ""},
        {"\"left", "left"},
        {"right\"", "right"},
        {"\"\"x\"\"", "\"x\""},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        tools().stripDoubleQuotes(text);
        EXPECT_EQ(text, out) << in;
    }
}

TEST(ToolsText, JsonArrToVectorStringSkipsWhatIsNotAString) {
    rapidjson::Document doc;
    doc.Parse(R"(["a", 1, null, "b", {"c": 2}, ""])");
    EXPECT_EQ(tools().jsonArrToVectorString(doc), (std::vector<std::string>{"a", "b", ""}));
    // An object in place of the array gives an empty list, not an error.
    doc.Parse(R"({"a": "b"})");
    EXPECT_TRUE(tools().jsonArrToVectorString(doc).empty());
}

TEST(ToolsText, StringToRGB) {
    struct Case {
        std::string text;
        engine::Color3B colour;
    };
    // Each piece gives its leading number, cut to one byte: 300 - 256 = 44, -1 becomes 255, "12px"
    // is 12 and "abc" is 0. A fourth piece is ignored.
    const Case cases[] = {
        {"255, 128 ,0", {255, 128, 0}},
        {"300,0,0", {44, 0, 0}},
        {"\t1,2,3\n", {1, 2, 3}},
        {"10,20,30,40", {10, 20, 30}},
        {"10,20", {10, 20, 0}}, // missing pieces are 0
        {"", {0, 0, 0}},
        {"12px,abc,7", {12, 0, 7}},
        {"-1,0,0", {255, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tools().stringToRGB(c.text), c.colour) << c.text;
    }
}

TEST(ToolsText, QueryToMap) {
    using M = std::map<std::string, std::string>;
    // The later "a=2" replaces "a=1", "b" has no "=" and gets no entry, and "c=3=4" keeps only
    // what stands before the second "=". Percent codes are left as they are, and a key with an
    // empty value is dropped.
    EXPECT_EQ(tools().queryToMap("a=1&b&a=2&c=3=4"), (M{{"a", "2"}, {"c", "3"}}));
    EXPECT_EQ(tools().queryToMap("limit=25&__after_id=enc%3D"),
              (M{{"limit", "25"}, {"__after_id", "enc%3D"}}));
    EXPECT_EQ(tools().queryToMap(""), M{});
    EXPECT_EQ(tools().queryToMap("a="), M{});
}

TEST(ToolsText, GetFileName) {
    EXPECT_EQ(tools().getFileName("http://host/brenvia/icon_topic/sejarah.png"), "sejarah.png");
    EXPECT_EQ(tools().getFileName("plain.png"), "plain.png");
    EXPECT_EQ(tools().getFileName("dir/"), "");
}

TEST(ToolsRandom, StaysInTheHalfOpenUnitInterval) {
    std::set<float> seen;
    for (int i = 0; i < 10000; ++i) {
        const float r = tools().rand();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        seen.insert(r);
    }
    // A few repeats among 10000 floats are allowed for, but a source that is stuck or has few
    // distinct values would miss this bound.
    EXPECT_GT(seen.size(), 9000u);
}

} // namespace
