/*
 * Turns three parallel lists into rows and links each tapped row with the sub-panel that opens
 * under it. addGames() walks the lists and calls the subclass's addGame(), which is expected to
 * come back through initRow() for the shared set-up. Taps return through the callbacks given here:
 * a row toggles its sub-panel, and a sub-panel's sender is traced back to its row by list
 * position. That last step works only while a sub-panel sits directly after its row in the item
 * list.
 */
#include "ui/GameListPanel.h"

#include "core/Tools.h"
#include "core/World.h"
#include "ui/GameRowItem.h"
#include "ui/SubInfoPanels.h"
#include "ui/ViewAllButton.h"

#include <algorithm>

std::string GameListPanel::gameIdOf(const std::string& entry) {
    const std::vector<std::string> parts = Tools::getInstance()->split(entry, ':');
    // Only the second part is taken, so "a:b:c" gives "b".
    return parts.size() >= 2 ? parts[1] : entry;
}

void GameListPanel::addGames(const std::vector<std::string>& ids,
                             const std::vector<std::string>& playerIds,
                             const std::vector<std::string>& topicNames, engine::Node* itemTemplate,
                             engine::Node* viewAllTemplate, bool limited, std::size_t maxItems) {
    const std::size_t count = std::min({ids.size(), playerIds.size(), topicNames.size()});
    World* world = World::getInstance();
    for (std::size_t i = 0; i < count; ++i) {
        // The button takes the place of the first row that does not fit: with five games and a
        // limit of three, rows 0 to 2 are built and the button gets index 3. With exactly three
        // games the loop ends first and no button appears.
        if (limited && i >= maxItems) {
            // Cut to the common count so that the three stored lists stay parallel and one index
            // is valid in all of them.
            _allIds.assign(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count));
            _allPlayerIds.assign(playerIds.begin(),
                                 playerIds.begin() + static_cast<std::ptrdiff_t>(count));
            _allTopicNames.assign(topicNames.begin(),
                                  topicNames.begin() + static_cast<std::ptrdiff_t>(count));
            addViewAllButton(VIEW_ALL_TEXT, "", static_cast<int>(i), viewAllTemplate);
            return;
        }
        addGame(gameIdOf(ids[i]), playerIds[i], topicNames[i], world->getSubInfoData(topicNames[i]),
                static_cast<int>(i), itemTemplate);
    }
}

void GameListPanel::addViewAllButton(const std::string& text, const std::string& icon, int index,
                                     engine::Node* itemTemplate) {
    if (!itemTemplate || !_itemHolder) {
        return;
    }
    ViewAllButton* button = ViewAllButton::create();
    if (!button || !button->initItem(text, icon, index, itemTemplate,
                                     [this](engine::Node* sender) { onViewAllClicked(sender); })) {
        return;
    }
    placeItem(button);
    _items.push_back(button);
}

void GameListPanel::onViewAllClicked(engine::Node* sender) {
    if (!dynamic_cast<ViewAllButton*>(sender)) {
        return;
    }
    // The lists are copied before the screen opens, so the copy in World does not depend on this
    // panel staying alive.
    allListsInWorld() = {_allIds, _allPlayerIds, _allTopicNames, _allExtra};
    openAllGamesScreen();
}

bool GameListPanel::initRow(GameRowItem* row, const std::string& gameId,
                            const std::string& playerId, const std::string& topicName,
                            const std::string& info, int index, engine::Node* itemTemplate) {
    if (!row || !row->initItem(gameId, playerId, topicName, info, index, itemTemplate,
                               [this](engine::Node* sender) { onItemClicked(sender); })) {
        return false;
    }
    // Placing is done here, but adding the row to _items is left to the caller, which does so only
    // when this returns true.
    placeItem(row);
    return true;
}

void GameListPanel::onItemClicked(engine::Node* sender) {
    auto* row = dynamic_cast<TopicContentItem*>(sender);
    if (row && isOpenableRow(row)) {
        toggleSubInfoPanel(row);
    }
}

TopicContentItem* GameListPanel::initSubPanel(TwoButtonSubPanel* panel, int position) {
    if (!panel || !panel->initPanel(position, _subInfoTemplate.get(),
                                    [this](engine::Node* sender) { onSubInfoClicked(sender); })) {
        return nullptr;
    }
    return panel;
}

GameRowItem* GameListPanel::rowOfSubPanel(engine::Node* sender, int& button) const {
    auto* panel = dynamic_cast<TwoButtonSubPanel*>(sender);
    if (!panel) {
        return nullptr;
    }
    // A sub-panel at position 4 belongs to the row at position 3.
    TopicContentItem* row = itemAt(panel->getIndex() - 1);
    if (!row || !isOpenableRow(row)) {
        return nullptr;
    }
    // Written only on success; when null is returned the caller's value is left as it was.
    button = panel->getClickedButton();
    // The unchecked cast relies on isOpenableRow() accepting nothing but kinds of GameRowItem, a
    // rule each subclass has to keep.
    return static_cast<GameRowItem*>(row);
}
