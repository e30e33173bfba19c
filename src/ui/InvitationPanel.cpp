/*
 * Lists the games waiting for this player's turn and carries out the choice made in a row's
 * sub-panel: start the match or refuse it. Starting copies the row's data into World and replaces
 * the screen. Refusing first edits the cached main-menu reply, then offers the refusal to
 * listeners through an event, and sends the request itself only if none of them took it. Row
 * building, the view-all button and the lookup of the tapped row come from the base class, which
 * calls back into the overrides here.
 */
#include "ui/InvitationPanel.h"

#include "core/World.h"
#include "engine/base/Create.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/events/EventDispatcher.h"
#include "flow/Navigation.h"
#include "services/HttpHelper.h"
#include "ui/GameRowItem.h"
#include "ui/SubInfoPanels.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

// The parallel invitation arrays of the main-menu reply.
constexpr const char* INVITATION_ARRAYS[3] = {"invitations", "invitationPlayerIds",
                                              "invitationTopicNames"};

} // namespace

// Returns the text without the first entry for this game. With ids "game:7" and "game:9" and the
// game "9", index 1 matches and is erased from all three arrays, which keeps them parallel. Text
// that does not parse, has no id array or does not hold the game comes back unchanged.
std::string removeCachedInvitation(const std::string& menuData, const std::string& gameId) {
    rapidjson::Document doc;
    if (!engine::json::parseQuietly(doc, menuData) || !doc.IsObject()) {
        return menuData;
    }
    auto array = [&doc](const char* key) -> rapidjson::Value* {
        auto found = doc.FindMember(key);
        // A missing key and a value that is not an array both give null, so callers need a single
        // test.
        return found != doc.MemberEnd() && found->value.IsArray() ? &found->value : nullptr;
    };
    rapidjson::Value* ids = array(INVITATION_ARRAYS[0]);
    if (!ids) {
        return menuData;
    }
    // Entries are compared whole, prefix included, so an entry stored as a bare id does not match.
    const std::string key = "game:" + gameId;
    for (rapidjson::SizeType i = 0; i < ids->Size(); ++i) {
        const rapidjson::Value& entry = (*ids)[i];
        if (!entry.IsString() || key != entry.GetString()) {
            continue;
        }
        for (const char* name : INVITATION_ARRAYS) {
            rapidjson::Value* list = array(name);
            // The arrays may differ in length; one that is too short has no partner at this index
            // and is left alone.
            if (list && i < list->Size()) {
                list->Erase(list->Begin() + i);
            }
        }
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        doc.Accept(writer);
        return text.GetString();
    }
    return menuData;
}

InvitationPanel* InvitationPanel::create() {
    return engine::createInstance<InvitationPanel>();
}

InvitationPanel::~InvitationPanel() {
    // Requests are registered under this object, so those still pending are dropped with it.
    HttpHelper::getInstance()->deleteAllRequestsForObject(this);
}

void InvitationPanel::addInvitations(const std::vector<std::string>& ids,
                                     const std::vector<std::string>& playerIds,
                                     const std::vector<std::string>& topicNames,
                                     engine::Node* itemTemplate, engine::Node* viewAllTemplate,
                                     bool limited) {
    addGames(ids, playerIds, topicNames, itemTemplate, viewAllTemplate, limited, MAX_ITEMS);
}

void InvitationPanel::addGame(const std::string& gameId, const std::string& playerId,
                              const std::string& topicName, const std::string& info, int index,
                              engine::Node* itemTemplate) {
    addInvitation(gameId, playerId, topicName, info, index, itemTemplate);
}

void InvitationPanel::addInvitation(const std::string& gameId, const std::string& playerId,
                                    const std::string& topicName, const std::string& info,
                                    int index, engine::Node* itemTemplate) {
    if (!itemTemplate || !_itemHolder) {
        return;
    }
    InvitationItem* row = InvitationItem::create();
    if (initRow(row, gameId, playerId, topicName, info, index, itemTemplate)) {
        // Only rows that were built enter the list, so a failed one leaves no empty position
        // behind.
        _items.push_back(row);
    }
}

bool InvitationPanel::isOpenableRow(const TopicContentItem* item) const {
    // Accepting InvitationItem alone is what makes the base class's unchecked cast to GameRowItem
    // valid.
    return dynamic_cast<const InvitationItem*>(item) != nullptr;
}

TopicContentItem* InvitationPanel::createSubInfoPanel(int position) {
    // A panel that could not be created is passed on as null, and initSubPanel() answers with
    // null.
    return initSubPanel(InvitationSubItem::create(), position);
}

void InvitationPanel::onSubInfoClicked(engine::Node* sender) {
    int button = 0;
    GameRowItem* row = rowOfSubPanel(sender, button);
    if (!row) {
        return;
    }
    // Button 1 refuses the invitation; every other value goes on to the match.
    if (button == 1) {
        onTolakClicked(row->getGameId());
        return;
    }
    World* world = World::getInstance();
    // All values are copied out of the row before the screen is replaced, because the row may go
    // with the old screen.
    world->_topicName = row->getName();
    world->_gameId = row->getGameId();
    world->_opponentId = row->getPlayerId();
    world->_gameMode = 1;
    navigation::replace(navigation::Route::Matchup);
}

std::string InvitationPanel::refusalUrl(const std::string& gameId) {
    World* world = World::getInstance();
    // Both ids pass through pathValue() before they become parts of the path.
    return world->getServerAddress("/api/game/delete/invitation/" + HttpHelper::pathValue(gameId) +
                                   "/player/" + HttpHelper::pathValue(world->_userId));
}

void InvitationPanel::onTolakClicked(const std::string& gameId) {
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    events->dispatchCustomEvent(START_LOADING);
    World* world = World::getInstance();
    // The cache is changed before the event goes out, so a listener that rebuilds the menu from it
    // no longer finds the refused game.
    world->_mainMenuData = removeCachedInvitation(world->_mainMenuData, gameId);
    Refusal refusal{gameId};
    // The listener receives the address of a local object, so it has to set taken before the
    // dispatch returns and must not keep the pointer.
    events->dispatchCustomEvent(REFUSE_INVITATION, &refusal);
    if (refusal.taken) {
        return;
    }
    // Sent even when the cache did not hold the invitation: its reply is what takes the menu
    // out from under the overlay.
    HttpHelper::getInstance()->addRequest(
        refusalUrl(gameId), platform::HttpMethod::Post, this,
        [](const std::string&) { navigation::replace(navigation::Route::MainMenu); }, true);
}

std::array<std::vector<std::string>, 4>& InvitationPanel::allListsInWorld() const {
    // Returned by reference because onViewAllClicked() assigns the complete lists straight into
    // it.
    return World::getInstance()->_invitationLists;
}

void InvitationPanel::openAllGamesScreen() {
    navigation::push(navigation::Route::Invitation);
}
