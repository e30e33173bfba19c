#pragma once

#include "core/QuestionStruct.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The answer texts of a round in display order: entry i is the text on answer button i. Answers
// travel between the players as texts, never as positions, so a button is found by its text,
// byte for byte, among the buttons that show an answer.
class AnswerTexts {
public:
    // Button i shows answer i; buttons beyond the question's answers stay empty.
    void show(const std::vector<AnswerStruct>& answers, std::size_t buttons);
    // The button showing `text`; none when no shown button does.
    std::optional<std::size_t> indexOf(const std::string& text) const;
    // The text on button i; "" for a button outside the round.
    std::string textAt(std::size_t i) const;
    std::size_t size() const { return _answerTexts.size(); }

private:
    std::vector<std::string> _answerTexts;
    std::size_t _shown = 0;
};
