#include "ui/ReportPanel.h"

#include "core/World.h"
#include "engine/base/Create.h"
#include "screens/Navigation.h"
#include "ui/GameRowItem.h"
#include "ui/SubInfoPanels.h"

ReportPanel* ReportPanel::create() {
    return engine::createInstance<ReportPanel>();
}

void ReportPanel::addReports(const std::vector<std::string>& ids,
                             const std::vector<std::string>& playerIds,
                             const std::vector<std::string>& topicNames, engine::Node* itemTemplate,
                             engine::Node* viewAllTemplate, bool limited) {
    addGames(ids, playerIds, topicNames, itemTemplate, viewAllTemplate, limited, MAX_ITEMS);
}

void ReportPanel::addGame(const std::string& gameId, const std::string& playerId,
                          const std::string& topicName, const std::string& info, int index,
                          engine::Node* itemTemplate) {
    addReport(gameId, playerId, topicName, info, index, itemTemplate);
}

void ReportPanel::addReport(const std::string& gameId, const std::string& playerId,
                            const std::string& topicName, const std::string& info, int index,
                            engine::Node* itemTemplate) {
    if (!itemTemplate || !_itemHolder) {
        return;
    }
    ReportItem* row = ReportItem::create();
    if (initRow(row, gameId, playerId, topicName, info, index, itemTemplate)) {
        insertItem(row, index);
    }
}

bool ReportPanel::isOpenableRow(const TopicContentItem* item) const {
    return dynamic_cast<const ReportItem*>(item) != nullptr;
}

TopicContentItem* ReportPanel::createSubInfoPanel(int position) {
    return initSubPanel(ReportSubItem::create(), position);
}

void ReportPanel::onSubInfoClicked(engine::Node* sender) {
    int button = 0;
    GameRowItem* row = rowOfSubPanel(sender, button);
    if (!row) {
        return;
    }
    World* world = World::getInstance();
    world->_topicName = row->getName();
    world->_gameId = row->getGameId();
    world->_opponentId = row->getPlayerId();
    if (button == 0) {
        world->_gameMode = 3;
        navigation::replace(navigation::Route::Matchup);
    } else {
        world->_showSavedResult = true;
        navigation::replace(navigation::Route::Result);
    }
}

std::array<std::vector<std::string>, 4>& ReportPanel::allListsInWorld() const {
    return World::getInstance()->_reportLists;
}

void ReportPanel::openAllGamesScreen() {
    navigation::push(navigation::Route::Report);
}
