#pragma once

#include <string>
#include <vector>

// One answer option of a question.
struct AnswerStruct {
    std::string id;
    std::string text;
    bool isCorrect = false;
};

// One question: its options in display order and the text of the correct one ("" for none).
struct QuestionStruct {
    std::string id;
    std::string text;
    std::vector<AnswerStruct> answers;
    std::string correctText;
    std::string image;
};
