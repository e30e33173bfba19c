#pragma once

#include "ui/TopicContentItem.h"

// The info sub-panel that opens under a row: a box with two buttons. A tap on a button records
// which one (0 = the first, 1 = the second) and goes to the callback.
class TwoButtonSubPanel : public TopicContentItem {
public:
    // Template children: "mulai_button" and "ranking_button" (size, position and colour of the
    // two buttons, both tinted with the first one's colour), each with a text "label".
    bool initPanel(int index, engine::Node* itemTemplate, Callback callback);

    float getWidth() const override { return getContentSize().width; }
    float getHeight() const override { return getContentSize().height; }
    int getClickedButton() const { return _clickedButton; }

protected:
    // The text of button 0 or 1; `templateText` is the template label's own text.
    virtual std::string buttonText(int button, const std::string& templateText) const = 0;
    // The colour of button 0 or 1; `tint` is the template's (the first button's) colour.
    virtual engine::Color3B buttonColor(int button, const engine::Color3B& tint) const;
    // The button's label, placed by the caller.
    virtual engine::Label* makeLabel(const std::string& text) const;
    // Runs after the two buttons are built from their template places; adds none.
    virtual void addMoreButtons(engine::Node& firstPlace, const engine::Color3B& tint);
    // A button at the template child's place (with the look of its "label"), named for its
    // number: "mulai_button", "ranking_button", "acak_button".
    engine::ui::Button* addButton(int button, engine::Node& place, const engine::Color3B& tint);

private:
    void onClickedButton(int button);

    int _clickedButton = 0;
};

// Under a subtopic row: "mulai" (a friend challenge), "Lawan Acak" (a random opponent, button 2)
// and "ranking", in that order. The first two texts are the template's; the three buttons share
// the row of the template's two.
class SubTopicInfoPanel : public TwoButtonSubPanel {
public:
    static SubTopicInfoPanel* create();
    static constexpr const char* KIND = "SubTopicInfoPanel";
    static constexpr int RANDOM_OPPONENT_BUTTON = 2;
    static constexpr const char* RANDOM_OPPONENT_TEXT = "Lawan Acak";

protected:
    const char* itemKind() const override { return KIND; }
    std::string buttonText(int button, const std::string& templateText) const override;
    engine::Label* makeLabel(const std::string& text) const override;
    void addMoreButtons(engine::Node& firstPlace, const engine::Color3B& tint) override;
};

// Under an invitation row: "Terima" (accept) and "Tolak" (refuse), the refusal in red.
class InvitationSubItem : public TwoButtonSubPanel {
public:
    static InvitationSubItem* create();
    static constexpr const char* KIND = "InvitationSubItem";
    static constexpr engine::Color3B REFUSE_COLOR{229, 57, 53};

protected:
    const char* itemKind() const override { return KIND; }
    std::string buttonText(int button, const std::string& templateText) const override;
    engine::Color3B buttonColor(int button, const engine::Color3B& tint) const override;
};

// Under a report row: "Ulang" (replay) and "Tinjau" (review).
class ReportSubItem : public TwoButtonSubPanel {
public:
    static ReportSubItem* create();
    static constexpr const char* KIND = "ReportSubItem";

protected:
    const char* itemKind() const override { return KIND; }
    std::string buttonText(int button, const std::string& templateText) const override;
};
