#pragma once

#include "ui/ResizeablePanel.h"

// A panel of topics (TopicItem, each opening its subtopic screen) or subtopics (SubTopicItem,
// each opening a SubTopicInfoPanel with "mulai" and "ranking").
class TopicPanel : public ResizeablePanel {
public:
    static TopicPanel* create();

    // Each does nothing when the template is null. An empty icon takes the default icon.
    virtual void addTopicItem(const std::string& name, int index, const std::string& icon,
                              engine::Node* itemTemplate);
    void addSubTopic(const std::string& name, const std::string& info, int index,
                     engine::Node* itemTemplate, const std::string& icon,
                     const std::string& xpText);

    void onSubTopicClicked(engine::Node* sender);
    // "mulai": the friend list, to challenge someone on the subtopic (mode 3); "ranking": the
    // subtopic's ranking over the menu.
    void onSubTopicInfoClicked(engine::Node* sender);

protected:
    TopicContentItem* createSubInfoPanel(int position) override;
    bool isOpenableRow(const TopicContentItem* item) const override;

private:
    const std::string& iconOrDefault(const std::string& icon) const;
};
