#pragma once

#include "engine/base/RefPtr.h"
#include "ui/GameListPanel.h"
#include "ui/GameRowItem.h"

#include <deque>

// The finished games ("Hasil"): a row opens "Ulang" (challenge the same player again) and
// "Tinjau" (show the stored result). Each row's outcome is read from the game's stored result,
// one game at a time; outcomes that no longer change are kept for the rest of the run, so the
// next panel shows them at once.
class ReportPanel : public GameListPanel {
public:
    static constexpr std::size_t MAX_ITEMS = 4;

    static ReportPanel* create();
    ~ReportPanel() override;

    void addReports(const std::vector<std::string>& ids, const std::vector<std::string>& playerIds,
                    const std::vector<std::string>& topicNames, engine::Node* itemTemplate,
                    engine::Node* viewAllTemplate, bool limited);
    // Inserts one row at the index; nothing happens when the template is null.
    void addReport(const std::string& gameId, const std::string& playerId,
                   const std::string& topicName, const std::string& info, int index,
                   engine::Node* itemTemplate);
    void onSubInfoClicked(engine::Node* sender) override;

    // Forgets the outcomes kept so far.
    static void forgetResults();

protected:
    void addGame(const std::string& gameId, const std::string& playerId,
                 const std::string& topicName, const std::string& info, int index,
                 engine::Node* itemTemplate) override;
    TopicContentItem* createSubInfoPanel(int position) override;
    bool isOpenableRow(const TopicContentItem* item) const override;
    std::array<std::vector<std::string>, 4>& allListsInWorld() const override;
    void openAllGamesScreen() override;

private:
    // Asks for the stored result of the next row still without one; a game whose result
    // another screen is reading is left out, as the request layer keeps one reader a URL.
    void readNextResult();
    void onResultRead(const std::string& body);
    void dropResultReads();

    std::deque<engine::RefPtr<ReportItem>> _unread;
    engine::RefPtr<ReportItem> _reading;
};
