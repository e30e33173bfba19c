/*
 * Builds one row per game and reads the outcomes of the rows from the server in a chain of single
 * requests. A row with an outcome in the shared map shows it at once; the others wait in _unread.
 * addReports starts the chain, readNextResult sends one request, and onResultRead shows the answer
 * and calls readNextResult again until the queue is empty. A tap on a sub-panel button ends the
 * chain, copies the row's game into World and changes the screen.
 */
#include "ui/ReportPanel.h"

#include "core/World.h"
#include "engine/base/Create.h"
#include "flow/Navigation.h"
#include "services/HttpHelper.h"
#include "ui/GameRowItem.h"
#include "ui/SubInfoPanels.h"

#include <map>
#include <string>
#include <utility>

namespace {

// Final outcomes by player and game: the two players of a game see it end differently.
std::map<std::pair<std::string, std::string>, ReportResult>& knownResults() {
    // Static, so the outcomes outlive the panel that read them and are shared between panels.
    static std::map<std::pair<std::string, std::string>, ReportResult> results;
    return results;
}

// The current user is part of the key, so after a change of user the outcomes of the earlier one
// are not found.
std::pair<std::string, std::string> resultKey(const std::string& gameId) {
    return {World::getInstance()->_userId, gameId};
}

std::string resultUrl(const std::string& gameId) {
    World* world = World::getInstance();
    return world->getServerAddress("/api/loadresultdata/player/" +
                                   HttpHelper::pathValue(world->_userId) + "/" +
                                   HttpHelper::pathValue(gameId));
}

} // namespace

ReportPanel* ReportPanel::create() {
    return engine::createInstance<ReportPanel>();
}

ReportPanel::~ReportPanel() {
    // The request callback captures this, so an answer must not arrive once the panel is gone.
    dropResultReads();
}

void ReportPanel::forgetResults() {
    knownResults().clear();
}

void ReportPanel::addReports(const std::vector<std::string>& ids,
                             const std::vector<std::string>& playerIds,
                             const std::vector<std::string>& topicNames, engine::Node* itemTemplate,
                             engine::Node* viewAllTemplate, bool limited) {
    addGames(ids, playerIds, topicNames, itemTemplate, viewAllTemplate, limited, MAX_ITEMS);
    // A running read continues the chain itself; starting a second one here would overwrite
    // _reading and lose its row.
    if (!_reading) {
        readNextResult();
    }
}

void ReportPanel::readNextResult() {
    HttpHelper* http = HttpHelper::getInstance();
    while (!_unread.empty()) {
        // This reference keeps the row alive once pop_front has released the queue's own.
        engine::RefPtr<ReportItem> row = _unread.front();
        _unread.pop_front();
        const std::string url = resultUrl(row->getGameId());
        if (http->_requestByUrl.count(url)) {
            continue;
        }
        // Set before the request goes out, so that onResultRead finds its row.
        _reading = row;
        http->addRequest(
            url, platform::HttpMethod::Post, this,
            [this](const std::string& body) { onResultRead(body); }, true);
        return;
    }
}

void ReportPanel::onResultRead(const std::string& body) {
    const ReportResult result = ReportResult::read(body);
    if (_reading) {
        // Pending and unknown outcomes are shown but not kept, so a later panel asks for them
        // again.
        if (result.isFinal()) {
            knownResults()[resultKey(_reading->getGameId())] = result;
        }
        _reading->showResult(result);
        _reading.reset();
    }
    // Done with this URL: a later screen may read it.
    HttpHelper::getInstance()->deleteAllRequestsForObject(this);
    // Must come after the deletion above, which would otherwise take the new request away too.
    readNextResult();
}

void ReportPanel::dropResultReads() {
    _unread.clear();
    _reading.reset();
    HttpHelper::getInstance()->deleteAllRequestsForObject(this);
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
    // A row that fails to initialise is neither listed nor queued for a read.
    if (initRow(row, gameId, playerId, topicName, info, index, itemTemplate)) {
        insertItem(row, index);
        const auto known = knownResults().find(resultKey(gameId));
        if (known != knownResults().end()) {
            row->showResult(known->second);
        } else {
            _unread.emplace_back(row);
        }
    }
}

bool ReportPanel::isOpenableRow(const TopicContentItem* item) const {
    // The type decides which rows may open; removeSubInfoPanel also uses it to tell a sub-panel
    // from a row.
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
    // The result screen asks for the same stored result: this panel's read must not take its
    // answer.
    dropResultReads();
    // World is filled in before the switch, so the next screen finds the chosen game there.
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
