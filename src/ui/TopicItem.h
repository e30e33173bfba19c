#pragma once

#include "ui/TopicContentItem.h"

// A topic row: its icon, its name and an arrow. A tap opens the topic's subtopic screen by
// itself; the row has no callback.
class TopicItem : public TopicContentItem {
public:
    static TopicItem* create();

    // Template children: "judul" (name), "panah" (arrow), "logo_topik" (icon); the button takes
    // the template's size and colour.
    bool initItem(const std::string& name, const std::string& iconName, int index,
                  engine::Node* itemTemplate);

    float getWidth() const override;
    float getHeight() const override;

    static constexpr const char* KIND = "TopicItem";

protected:
    const char* itemKind() const override { return KIND; }

private:
    void onClicked();

    engine::ui::Button* _button = nullptr;
};
