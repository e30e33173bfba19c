#pragma once

#include "ui/ResizeablePanel.h"

#include <array>
#include <string>
#include <vector>

class GameRowItem;
class TwoButtonSubPanel;

// What InvitationPanel and ReportPanel share: rows of games filled from three parallel lists,
// shortened to a few rows and a "Lihat Semua" button on the main menu, the complete lists kept
// for the all-games screen, and the sub-panel of the tapped row.
class GameListPanel : public ResizeablePanel {
public:
    static constexpr const char* VIEW_ALL_TEXT = "Lihat Semua";

    // Appends a ViewAllButton; nothing happens when the template is null.
    void addViewAllButton(const std::string& text, const std::string& icon, int index,
                          engine::Node* itemTemplate);
    // A ViewAllButton tapped: the complete lists go to World and the all-games screen opens.
    void onViewAllClicked(engine::Node* sender) override;
    void onItemClicked(engine::Node* sender);
    virtual void onSubInfoClicked(engine::Node* sender) = 0;

    // Complete ids, player ids and topic names, and a fourth list that stays empty; filled only
    // when the panel shows fewer rows than it was given.
    std::vector<std::string> _allIds;
    std::vector<std::string> _allPlayerIds;
    std::vector<std::string> _allTopicNames;
    std::vector<std::string> _allExtra;

protected:
    // One row for each entry of the lists, up to `maxItems` when limited, then the view-all
    // button. Entries past the shortest of the three lists have no partner data and are left
    // out. An id "game:1234" is game 1234; an id without ':' is used whole.
    void addGames(const std::vector<std::string>& ids, const std::vector<std::string>& playerIds,
                  const std::vector<std::string>& topicNames, engine::Node* itemTemplate,
                  engine::Node* viewAllTemplate, bool limited, std::size_t maxItems);
    virtual void addGame(const std::string& gameId, const std::string& playerId,
                         const std::string& topicName, const std::string& info, int index,
                         engine::Node* itemTemplate) = 0;
    // Where the complete lists go, and the screen that shows them.
    virtual std::array<std::vector<std::string>, 4>& allListsInWorld() const = 0;
    virtual void openAllGamesScreen() = 0;
    // Initialises a row of this panel's kind and places it; false when it cannot be built.
    bool initRow(GameRowItem* row, const std::string& gameId, const std::string& playerId,
                 const std::string& topicName, const std::string& info, int index,
                 engine::Node* itemTemplate);
    // Initialises the sub-panel for list position p; null when it cannot be built.
    TopicContentItem* initSubPanel(TwoButtonSubPanel* panel, int position);
    // The row above a tapped sub-panel, and which button was tapped; null when the sender is
    // not a sub-panel under a row of this panel.
    GameRowItem* rowOfSubPanel(engine::Node* sender, int& button) const;

    // The id in a list entry: the part after ':' when there is one.
    static std::string gameIdOf(const std::string& entry);
};
