/*
 * Tests how World parses a question set and looks things up in it. The fixture parses the same
 * five questions before each test, which replaces whatever an earlier test left in the shared
 * World. The tests then read its public lists directly, or go through the look-ups, whose
 * fallbacks for unknown ids and indexes differ from one method to another. The opponent's answers
 * and times are kept apart from the questions.
 */
#include "core/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Each question after the first has a peculiarity: q2 an empty picture name and "true" as a
// string, q3 two correct answers, q4 an object in place of the answer list, q5 a single answer.
// Tests rely on this order for their indexes.
const char* kSet = R"([
  {"_id":"q1","text":"Ibu kota Indonesia?","img":"monas.png","answers":[
    {"_id":"a1","text":"Jakarta","correct":true},{"_id":"a2","text":"Bandung","correct":false},
    {"_id":"a3","text":"Surabaya","correct":false},{"_id":"a4","text":"Medan","correct":false}]},
  {"_id":"q2","text":"Tanpa gambar","img":"","answers":[
    {"_id":"b1","text":"Ya","correct":false},{"_id":"b2","text":"Tidak","correct":"true"}]},
  {"_id":"q3","text":"Dua benar","img":"dua.png","answers":[
    {"_id":"c1","text":"Pertama","correct":true},{"_id":"c2","text":"Kedua","correct":true}]},
  {"_id":"q4","text":"Jawaban rusak","answers":{"_id":"x"}},
  {"_id":"q5","text":"Satu jawaban","answers":[{"_id":"e1","text":"Satu","correct":true}]}
])";

class QuestionSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = World::getInstance();
        images = world->parseSoal(kSet);
    }
    World* world = nullptr;
    std::vector<std::string> images;
};

TEST_F(QuestionSetTest, ParsesQuestionsInServerOrderAndListsTheirPictures) {
    ASSERT_EQ(world->_questions.size(), 5u);
    // Questions with an empty picture name or none add nothing, so the list is shorter than the
    // questions and its indexes do not match theirs.
    EXPECT_EQ(images, (std::vector<std::string>{"monas.png", "dua.png"}));
    EXPECT_EQ(world->_questionImages, images);
    EXPECT_EQ(world->_questions[0].id, "q1");
    EXPECT_EQ(world->_questions[0].text, "Ibu kota Indonesia?");
    EXPECT_EQ(world->_questions[0].correctText, "Jakarta");
    EXPECT_EQ(world->_questions[1].correctText, "") << "only the literal true counts";
    EXPECT_EQ(world->_questions[2].correctText, "Kedua") << "the last marked answer counts";
    EXPECT_TRUE(world->_questions[3].answers.empty());
    EXPECT_EQ(world->_questions[4].answers.size(), 1u);
}

// Parsing draws from the global lrand48 generator, so a known seed gives a known order. A change
// in the number or order of the draws breaks this test.
TEST_F(QuestionSetTest, ShufflesWithLrand48) {
    // Replay the generator from a known state and shuffle the same way by hand.
    unsigned short state[3] = {0x330E, 0x1234, 0x5678};
    seed48(state);
    world->parseSoal(kSet);
    const auto& shuffled = world->_questions[0].answers;

    // Goes back to the same state, so the loop below sees the numbers the parse has used.
    seed48(state);
    std::vector<std::string> expected = {"a1", "a2", "a3", "a4"};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        // Four answers take three draws, with the remainder by 2, 3 and 4, so an answer can also
        // stay where it is.
        std::swap(expected[i], expected[lrand48() % (i + 1)]);
    }
    // Questions before the first one draw nothing; the second draws after it.
    std::vector<std::string> got;
    for (const auto& a : shuffled) {
        got.push_back(a.id);
    }
    EXPECT_EQ(got, expected);
    std::set<std::string> ids(got.begin(), got.end());
    // Four different ids show that the shuffle neither lost nor doubled an answer.
    EXPECT_EQ(ids.size(), 4u);
}

TEST_F(QuestionSetTest, BadPayloadsGiveAnEmptySet) {
    for (const char* bad : {"not json", "{\"soal\":[]}", "", "[1,2"}) {
        // Fills the set first, so the empty lists below prove that a failed parse also clears the
        // old questions.
        world->parseSoal(kSet);
        EXPECT_TRUE(world->parseSoal(bad).empty()) << bad;
        EXPECT_TRUE(world->_questions.empty()) << bad;
        EXPECT_TRUE(world->_questionImages.empty()) << bad;
    }
    // Elements that are not objects still count as (empty) questions; nothing crashes.
    world->parseSoal(R"([1, null, {"text": 5, "_id": [], "img": {}, "answers": [3, null]}])");
    ASSERT_EQ(world->_questions.size(), 3u);
    EXPECT_EQ(world->_questions[2].answers.size(), 2u);
    EXPECT_EQ(world->_questions[2].text, "");
}

TEST_F(QuestionSetTest, LookUpsByIdAndIndex) {
    EXPECT_EQ(world->getQuestionDataById("q2").text, "Tanpa gambar");
    // An unknown id or a negative index falls back to the first question, but an index past the
    // end gives an empty one.
    EXPECT_EQ(world->getQuestionDataById("missing").id, "q1");
    EXPECT_EQ(world->getQuestionDataByIndex(-4).id, "q1");
    EXPECT_EQ(world->getQuestionDataByIndex(2).id, "q3");
    EXPECT_EQ(world->getQuestionDataByIndex(99).id, "");

    EXPECT_EQ(world->getAnswerTextByQIdAndAnswerId("q1", "a3"), "Surabaya");
    EXPECT_EQ(world->getAnswerTextByQIdAndAnswerId("q1", "zz"), "error");
    EXPECT_EQ(world->getAnswerTextByQIdAndAnswerId("", "a3"), "error, wrong answer id");
    // The unknown question falls back to q1, where "a2" is found, so a wrong question id can still
    // give a plausible text. An empty question id is caught earlier and has its own error text.
    EXPECT_EQ(world->getAnswerTextByQIdAndAnswerId("nope", "a2"), "Bandung");

    EXPECT_EQ(world->getAnswerIdByQIdAndText("q2", "Tidak"), "b2");
    EXPECT_EQ(world->getAnswerIdByQIdAndText("q2", "tidak"), "error") << "byte for byte";

    EXPECT_EQ(world->getAnswerTextByQIndexAndAnswerId(1, "b1"), "Ya");
    EXPECT_EQ(world->getAnswerTextByQIndexAndAnswerId(1, ""), "error");
    // This look-up does not fall back: a negative index is an error here, while
    // getAnswerIdByIndexAndText below takes -2 as the first question and finds "a4".
    EXPECT_EQ(world->getAnswerTextByQIndexAndAnswerId(-1, "a1"), "error");
    EXPECT_EQ(world->getAnswerTextByQIndexAndAnswerId(40, "a1"), "error");

    // An empty text stands for no answer and gives "-", the mark parseJawabanLawan also uses.
    EXPECT_EQ(world->getAnswerIdByIndexAndText(0, ""), "-");
    EXPECT_EQ(world->getAnswerIdByIndexAndText(-2, "Medan"), "a4");
    EXPECT_EQ(world->getAnswerIdByIndexAndText(4, "Dua"), "error");
}

TEST_F(QuestionSetTest, EmptySetLookUpsReturnEmptyQuestions) {
    world->clearQuestions();
    // With no questions the fallback to the first one has nothing to return, so the result is an
    // empty question.
    EXPECT_EQ(world->getQuestionDataById("q1").id, "");
    EXPECT_EQ(world->getQuestionDataByIndex(0).answers.size(), 0u);
    EXPECT_EQ(world->getAnswerTextByQIdAndAnswerId("q1", "a1"), "error");
    EXPECT_EQ(world->getAnswerIdByIndexAndText(0, "Jakarta"), "error");
}

TEST_F(QuestionSetTest, ClearQuestionsKeepsIdsAndOpponentAnswers) {
    world->_questionIds = {"q3", "q1"};
    world->_opponentAnswers = {"a1"};
    world->clearQuestions();
    EXPECT_TRUE(world->_questions.empty());
    EXPECT_TRUE(world->_questionImages.empty());
    EXPECT_EQ(world->_questionIds.size(), 2u);
    EXPECT_EQ(world->_opponentAnswers.size(), 1u);
}

TEST_F(QuestionSetTest, ParseJawabanLawan) {
    rapidjson::Document answers, times;
    answers.Parse(R"(["a1", null, "c2", 7, "e1"])");
    times.Parse(R"([3, null, 2.5, 1])");
    world->parseJawabanLawan(answers, times);
    // The second call must replace the lists; if it added to them, there would be ten entries.
    world->parseJawabanLawan(answers, times);
    // Entries that are not strings become "-" and are not skipped, so each answer keeps its
    // position. The times are brought to the same length: null reads as 0, and the missing fifth
    // one is filled with 0.
    EXPECT_EQ(world->_opponentAnswers, (std::vector<std::string>{"a1", "-", "c2", "-", "e1"}));
    EXPECT_EQ(world->_opponentTimes, (std::vector<float>{3.0f, 0.0f, 2.5f, 1.0f, 0.0f}));

    answers.Parse(R"({"a":1})");
    // Answers that are not an array empty both lists, although the times passed here are still
    // valid.
    world->parseJawabanLawan(answers, times);
    EXPECT_TRUE(world->_opponentAnswers.empty());
    EXPECT_TRUE(world->_opponentTimes.empty());
}

} // namespace
