/*
 * Checks the mapping between a round's answers and a fixed number of buttons, in both directions:
 * from a text to its button and from a button to its text. Each test calls show first, which sets
 * the round that the lookups then read.
 */
#include "match/AnswerTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<AnswerStruct> answersOf(const std::vector<std::string>& texts) {
    std::vector<AnswerStruct> answers;
    for (const std::string& text : texts) {
        // The id differs from the text, so a lookup that compared ids would fail these cases.
        answers.push_back({"id-" + text, text, false});
    }
    return answers;
}

TEST(AnswerTexts, AnAnswerIsFoundOnItsButtonByItsExactText) {
    struct Case {
        std::vector<std::string> answers;
        const char* text;
        int button; // -1 for none
    };
    const Case cases[] = {
        {{"Mars", "Venus", "Bumi", "Saturnus"}, "Bumi", 2},
        {{"Mars", "Venus", "Bumi", "Saturnus"}, "Mars", 0},
        {{"Mars", "Venus", "Bumi", "Saturnus"}, "mars", -1},  // byte for byte
        {{"Mars", "Venus", "Bumi", "Saturnus"}, "Mars ", -1}, // no trimming
        {{"Mars", "Venus", "Bumi", "Saturnus"}, "-", -1},     // no answer
        {{"Ya", "Tidak"}, "Tidak", 1},
        {{"Ya", "Tidak"}, "", -1},            // an empty button matches nothing
        {{"A", "B", "C", "D", "E"}, "E", -1}, // a fifth answer has no button
        {{"Sama", "Sama", "Lain", "Beda"}, "Sama", 0},
    };
    for (const Case& c : cases) {
        AnswerTexts texts;
        texts.show(answersOf(c.answers), 4);
        const auto found = texts.indexOf(c.text);
        // An empty result becomes -1 so it can be compared with the table; with "Sama" on buttons
        // 0 and 1, the first match gives 0.
        EXPECT_EQ(found ? static_cast<int>(*found) : -1, c.button)
            << "\"" << c.text << "\" among " << c.answers.size() << " answers";
        // The size follows the button count passed to show, so it stays 4 with two answers or
        // five.
        EXPECT_EQ(texts.size(), 4u);
    }
}

TEST(AnswerTexts, EachButtonShowsItsAnswerOrNothing) {
    AnswerTexts texts;
    texts.show(answersOf({"Ya", "Tidak"}), 4);
    EXPECT_EQ(texts.textAt(0), "Ya");
    EXPECT_EQ(texts.textAt(1), "Tidak");
    EXPECT_EQ(texts.textAt(2), "");
    EXPECT_EQ(texts.textAt(9), "") << "outside the round";
    texts.show(answersOf({"Mars", "Venus", "Bumi", "Saturnus"}), 4);
    EXPECT_EQ(texts.textAt(3), "Saturnus") << "a new round replaces the last one's texts";
    EXPECT_EQ(*texts.indexOf("Venus"), 1u);
}

} // namespace
