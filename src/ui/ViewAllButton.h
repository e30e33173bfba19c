#pragma once

#include "ui/TopicContentItem.h"

// The last row of a shortened list ("Lihat Semua"); a tap goes to the callback.
class ViewAllButton : public TopicContentItem {
public:
    static ViewAllButton* create();

    // Template children: "judul" (the text), "panah" (arrow) and "logo_topik" (icon, only for a
    // non-empty icon name); the button takes the template's size and colour.
    bool initItem(const std::string& text, const std::string& iconName, int index,
                  engine::Node* itemTemplate, Callback callback);

    float getWidth() const override;
    float getHeight() const override;

    static constexpr const char* KIND = "ViewAllButton";

protected:
    const char* itemKind() const override { return KIND; }

private:
    engine::ui::Button* _button = nullptr;
};
