/*
 * Fills a panel with topic or subtopic rows and acts on the taps they report. A tap on a subtopic
 * row toggles an info panel beneath it; a tap on a button there finds the row again by position,
 * stores its name in World and changes the screen. Topic rows navigate by themselves and need no
 * callback here.
 */
#include "ui/TopicPanel.h"

#include "core/World.h"
#include "engine/base/Create.h"
#include "flow/Navigation.h"
#include "ui/SubInfoPanels.h"
#include "ui/SubTopicItem.h"
#include "ui/TopicItem.h"

TopicPanel* TopicPanel::create() {
    return engine::createInstance<TopicPanel>();
}

// Returns a reference to the argument or to the member, without a copy, so the result must not
// outlive the string passed in.
const std::string& TopicPanel::iconOrDefault(const std::string& icon) const {
    return icon.empty() ? _defaultIcon : icon;
}

void TopicPanel::addTopicItem(const std::string& name, int index, const std::string& icon,
                              engine::Node* itemTemplate) {
    if (!itemTemplate || !_itemHolder) {
        return;
    }
    TopicItem* item = TopicItem::create();
    if (!item || !item->initItem(name, iconOrDefault(icon), index, itemTemplate)) {
        return;
    }
    placeItem(item);
    insertItem(item, index);
}

void TopicPanel::addSubTopic(const std::string& name, const std::string& info, int index,
                             engine::Node* itemTemplate, const std::string& icon,
                             const std::string& xpText) {
    if (!itemTemplate || !_itemHolder) {
        return;
    }
    SubTopicItem* item = SubTopicItem::create();
    if (!item || !item->initItem(name, info, index, itemTemplate, iconOrDefault(icon), xpText,
                                 [this](engine::Node* sender) { onSubTopicClicked(sender); })) {
        return;
    }
    placeItem(item);
    insertItem(item, index);
}

// Topic rows, info panels and null all give false, so only subtopic rows count as openable.
bool TopicPanel::isOpenableRow(const TopicContentItem* item) const {
    return dynamic_cast<const SubTopicItem*>(item) != nullptr;
}

// The position becomes the panel's index, from which onSubTopicInfoClicked finds the row. A null
// template makes initPanel fail, and the result is null.
TopicContentItem* TopicPanel::createSubInfoPanel(int position) {
    SubTopicInfoPanel* panel = SubTopicInfoPanel::create();
    if (!panel || !panel->initPanel(position, _subInfoTemplate.get(), [this](engine::Node* sender) {
            onSubTopicInfoClicked(sender);
        })) {
        return nullptr;
    }
    return panel;
}

void TopicPanel::onSubTopicClicked(engine::Node* sender) {
    if (auto* row = dynamic_cast<SubTopicItem*>(sender)) {
        toggleSubInfoPanel(row);
    }
}

void TopicPanel::onSubTopicInfoClicked(engine::Node* sender) {
    auto* panel = dynamic_cast<SubTopicInfoPanel*>(sender);
    // The row is the item just before its panel: a panel with index 3 belongs to item 2. The index
    // must therefore follow the panel's real position, and anything but a subtopic row there ends
    // the call.
    auto* row = panel ? dynamic_cast<SubTopicItem*>(itemAt(panel->getIndex() - 1)) : nullptr;
    if (!row) {
        return;
    }
    World* world = World::getInstance();
    // World is filled in before each navigation call below, so the name and mode are set by the
    // time the screen changes.
    world->_topicName = row->getName();
    if (panel->getClickedButton() == 0) {
        world->_gameMode = 3;
        navigation::replace(navigation::Route::FriendList);
    } else if (panel->getClickedButton() == SubTopicInfoPanel::RANDOM_OPPONENT_BUTTON) {
        world->_gameMode = 0;
        navigation::replace(navigation::Route::Matchup);
    } else {
        world->_isSideA = false;
        // The capture has to come before the push, while this screen is still the current one.
        // Unlike the two replace calls above, the push keeps this screen underneath to return to.
        world->captureCurrentScene(true);
        navigation::push(navigation::Route::Ranking);
    }
}
