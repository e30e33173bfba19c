#pragma once

#include "ui/GameListPanel.h"

// The finished games ("Hasil"): a row opens "Ulang" (challenge the same player again) and
// "Tinjau" (show the stored result).
class ReportPanel : public GameListPanel {
public:
    static constexpr std::size_t MAX_ITEMS = 4;

    static ReportPanel* create();

    void addReports(const std::vector<std::string>& ids, const std::vector<std::string>& playerIds,
                    const std::vector<std::string>& topicNames, engine::Node* itemTemplate,
                    engine::Node* viewAllTemplate, bool limited);
    // Inserts one row at the index; nothing happens when the template is null.
    void addReport(const std::string& gameId, const std::string& playerId,
                   const std::string& topicName, const std::string& info, int index,
                   engine::Node* itemTemplate);
    void onSubInfoClicked(engine::Node* sender) override;

protected:
    void addGame(const std::string& gameId, const std::string& playerId,
                 const std::string& topicName, const std::string& info, int index,
                 engine::Node* itemTemplate) override;
    TopicContentItem* createSubInfoPanel(int position) override;
    bool isOpenableRow(const TopicContentItem* item) const override;
    std::array<std::vector<std::string>, 4>& allListsInWorld() const override;
    void openAllGamesScreen() override;
};
