/*
 * Turns a JSON array into the current question set, answers lookups on it and stores the
 * opponent's answers with their times. parseSoal() parses text and passes the result to
 * parseSoalJSON(), which drops the old set, builds and shuffles the new one and returns its
 * picture names. Lookups work on copies from getQuestionDataById() or getQuestionDataByIndex(),
 * and the answer lookups report a miss with a marker string such as "error".
 */
#include "core/World.h"

#include "engine/base/JsonRead.h"
#include "engine/texture/TextureCache.h"

#include <cstdlib>
#include <utility>

namespace {

// Gives a question for every item, a default one when the item is not an object, so positions in
// _questions match those in the array.
QuestionStruct questionFromJson(const rapidjson::Value& item) {
    QuestionStruct question;
    if (!item.IsObject()) {
        return question;
    }
    question.text = engine::json::text(item, {"text"});
    question.id = engine::json::text(item, {"_id"});
    question.image = engine::json::text(item, {"img"});

    auto answers = item.FindMember("answers");
    if (answers != item.MemberEnd() && answers->value.IsArray()) {
        for (const auto& entry : answers->value.GetArray()) {
            AnswerStruct answer;
            if (entry.IsObject()) {
                answer.id = engine::json::text(entry, {"_id"});
                answer.text = engine::json::text(entry, {"text"});
                auto correct = entry.FindMember("correct");
                answer.isCorrect = correct != entry.MemberEnd() && correct->value.IsTrue();
            }
            // With several answers marked correct the last one sets correctText. The text is
            // copied here because the answer is moved from just below.
            if (answer.isCorrect) {
                question.correctText = answer.text;
            }
            question.answers.push_back(std::move(answer));
        }
    }

    // The display order: the C library's unseeded lrand48, as every client shuffles.
    auto& list = question.answers;
    // Each position swaps with a random one at or before it: four answers draw from 2, 3 and 4
    // slots in turn, while a list of none or one draws nothing. The order depends on how many
    // lrand48 numbers were taken before, so an extra call elsewhere in the process changes it.
    for (std::size_t i = 1; i < list.size(); ++i) {
        const std::size_t j = static_cast<std::size_t>(lrand48()) % (i + 1);
        std::swap(list[i], list[j]);
    }
    return question;
}

} // namespace

std::vector<std::string> World::parseSoal(const std::string& json) {
    rapidjson::Document document;
    // A text that does not parse leaves a null document: an empty set.
    engine::json::parse(document, json, "question set");
    return parseSoalJSON(document);
}

std::vector<std::string> World::parseSoalJSON(const rapidjson::Value& value) {
    // Runs before the type check, so a value that is not an array also leaves the set empty.
    clearQuestions();
    if (!value.IsArray()) {
        return {};
    }
    std::vector<std::string> images;
    for (const auto& item : value.GetArray()) {
        QuestionStruct question = questionFromJson(item);
        if (!question.image.empty()) {
            images.push_back(question.image);
        }
        _questions.push_back(std::move(question));
    }
    // Remembered so that clearQuestions() can take these pictures out of the texture cache later.
    _questionImages = images;
    return images;
}

void World::clearQuestions() {
    _questions.clear();
    // The pictures are cached under their name and, when the set-up screen loaded them, under
    // the image path + the name.
    engine::TextureCache* textures = engine::TextureCache::getInstance();
    // The prefix follows _localMode as it is now, so that flag has to match its value at loading
    // time for the second key to be found.
    const std::string prefix = getImagePath();
    for (const std::string& image : _questionImages) {
        textures->removeTextureForKey(image);
        textures->removeTextureForKey(prefix + image);
    }
    _questionImages.clear();
}

QuestionStruct World::getQuestionDataById(const std::string& questionId) const {
    for (const auto& question : _questions) {
        if (question.id == questionId) {
            return question;
        }
    }
    // An unknown id falls back to the first question, so the lookups by question id then search
    // that question's answers.
    return _questions.empty() ? QuestionStruct{} : _questions.front();
}

QuestionStruct World::getQuestionDataByIndex(int index) const {
    // A negative index is treated as 0, while one past the end gives an empty question: with five
    // questions, -3 returns the first and 5 a default one.
    const std::size_t i = index < 0 ? 0 : static_cast<std::size_t>(index);
    return i < _questions.size() ? _questions[i] : QuestionStruct{};
}

std::string World::getAnswerTextByQIdAndAnswerId(const std::string& questionId,
                                                 const std::string& answerId) const {
    if (questionId.empty()) {
        return "error, wrong answer id";
    }
    // Binding the loop to a data member keeps the returned temporary alive until the loop ends. An
    // accessor returning a reference would not extend its life this way before C++23.
    for (const auto& answer : getQuestionDataById(questionId).answers) {
        if (answer.id == answerId) {
            return answer.text;
        }
    }
    return "error";
}

std::string World::getAnswerIdByQIdAndText(const std::string& questionId,
                                           const std::string& text) const {
    for (const auto& answer : getQuestionDataById(questionId).answers) {
        if (answer.text == text) {
            return answer.id;
        }
    }
    return "error";
}

std::string World::getAnswerTextByQIndexAndAnswerId(int index, const std::string& answerId) const {
    // Negative indexes are refused here because getQuestionDataByIndex() would turn them into the
    // first question.
    if (answerId.empty() || index < 0) {
        return "error";
    }
    for (const auto& answer : getQuestionDataByIndex(index).answers) {
        if (answer.id == answerId) {
            return answer.text;
        }
    }
    return "error";
}

std::string World::getAnswerIdByIndexAndText(int index, const std::string& text) const {
    if (text.empty()) {
        // The same marker parseJawabanLawan() stores for an answer that is not a string.
        return "-";
    }
    for (const auto& answer : getQuestionDataByIndex(index).answers) {
        if (answer.text == text) {
            return answer.id;
        }
    }
    return "error";
}

// Keeps both lists the same length, so one index serves both. Answers ["x", null] with times [2.5]
// become {"x", "-"} and {2.5, 0}; surplus times are ignored, and answers that are not an array
// leave both lists empty.
void World::parseJawabanLawan(const rapidjson::Value& answers, const rapidjson::Value& times) {
    _opponentAnswers.clear();
    _opponentTimes.clear();
    if (!answers.IsArray()) {
        return;
    }
    const rapidjson::SizeType timeCount = times.IsArray() ? times.Size() : 0;
    for (rapidjson::SizeType i = 0; i < answers.Size(); ++i) {
        const rapidjson::Value& answer = answers[i];
        _opponentAnswers.push_back(answer.IsString()
                                       ? std::string(answer.GetString(), answer.GetStringLength())
                                       : std::string("-"));
        const bool hasTime = i < timeCount && times[i].IsNumber();
        _opponentTimes.push_back(hasTime ? static_cast<float>(times[i].GetDouble()) : 0.0f);
    }
}
