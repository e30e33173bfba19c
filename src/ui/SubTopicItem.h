#pragma once

#include "ui/TopicContentItem.h"

// A subtopic row: icon, name, a line of information and the level ring of the subtopic's XP.
// A tap goes to the callback (the panel opens the row's info sub-panel).
class SubTopicItem : public TopicContentItem {
public:
    static SubTopicItem* create();

    // Template children: "judul", "info_label", "logo_topik" and the optional "Level". An empty
    // icon name shows no icon; a non-empty XP text replaces the stored XP of the name.
    bool initItem(const std::string& name, const std::string& info, int index,
                  engine::Node* itemTemplate, const std::string& iconName,
                  const std::string& xpText, Callback callback);

    float getWidth() const override;
    float getHeight() const override;

    static constexpr const char* KIND = "SubTopicItem";

protected:
    const char* itemKind() const override { return KIND; }

private:
    engine::ui::Button* _button = nullptr;
};

// The level ring of the template's optional "Level" placeholder, added to `item`.
void addLevelRing(engine::Node& item, engine::Node& itemTemplate, unsigned xp);
