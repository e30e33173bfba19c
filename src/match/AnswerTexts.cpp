/*
 * Holds the texts on the answer buttons: show replaces them all, and indexOf and textAt translate
 * between a text and its button.
 */
#include "match/AnswerTexts.h"

#include <algorithm>

void AnswerTexts::show(const std::vector<AnswerStruct>& answers, std::size_t buttons) {
    _answerTexts.clear();
    for (std::size_t i = 0; i < buttons; ++i) {
        _answerTexts.push_back(i < answers.size() ? answers[i].text : std::string());
    }
    // With 3 answers on 4 buttons this is 3, so indexOf cannot match the empty fourth text.
    _shown = std::min(answers.size(), buttons);
}

std::optional<std::size_t> AnswerTexts::indexOf(const std::string& text) const {
    for (std::size_t i = 0; i < _shown; ++i) {
        if (_answerTexts[i] == text) {
            return i;
        }
    }
    return std::nullopt;
}

std::string AnswerTexts::textAt(std::size_t i) const {
    return i < _answerTexts.size() ? _answerTexts[i] : std::string();
}
