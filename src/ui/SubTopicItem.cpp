/*
 * Builds a subtopic row from a template: a button that fills the row, then the labels, the icon
 * and the level ring on top. The button also defines the row's size, so it is made first and the
 * width and height are read from it. A tap on it goes through report to the callback given to
 * initItem.
 */
#include "ui/SubTopicItem.h"

#include "core/Tools.h"
#include "core/World.h"
#include "engine/base/Create.h"
#include "ui/LevelBar.h"

void addLevelRing(engine::Node& item, engine::Node& itemTemplate, unsigned xp) {
    // Looked up directly and not through templateChild, so a template without this optional child
    // writes no log line.
    engine::Node* level = itemTemplate.getChildByName("Level");
    if (!level) {
        return;
    }
    LevelBar* ring = LevelBar::create();
    if (ring && ring->initLevelBar(xp, level)) {
        ring->setPosition(level->getPosition());
        item.addChild(ring);
    }
}

SubTopicItem* SubTopicItem::create() {
    return engine::createInstance<SubTopicItem>();
}

bool SubTopicItem::initItem(const std::string& name, const std::string& info, int index,
                            engine::Node* itemTemplate, const std::string& iconName,
                            const std::string& xpText, Callback callback) {
    if (!itemTemplate) {
        return false;
    }
    _callback = std::move(callback);
    _name = name;
    _index = index;

    _button = addFillingButton(BUTTON_FRAME, itemTemplate->getContentSize(), [this] { report(); });
    if (engine::Node* title = templateChild(itemTemplate, "judul")) {
        addLabel(BOLD_FONT, name, *title);
    }
    if (engine::Node* line = templateChild(itemTemplate, "info_label")) {
        addLabel(BOLD_FONT, info, *line);
    }
    if (!iconName.empty()) {
        if (engine::Node* logo = templateChild(itemTemplate, "logo_topik")) {
            addIcon(iconName, *logo, true);
        }
    }
    // An empty text takes the stored XP, "250" gives 250, and a text that String2Int rejects gives
    // 0.
    int xp = 0;
    if (xpText.empty()) {
        xp = static_cast<int>(World::getInstance()->getTopicXp(name));
    } else if (!Tools::getInstance()->String2Int(xpText, xp)) {
        xp = 0;
    }
    // Negative XP becomes 0 before the cast; -5 cast to unsigned would wrap to a huge value.
    addLevelRing(*this, *itemTemplate, xp > 0 ? static_cast<unsigned>(xp) : 0u);
    setContentSize({getWidth(), getHeight()});
    return true;
}

// Needs a successful initItem, since _button is null until then. The same holds for getHeight.
float SubTopicItem::getWidth() const {
    return _button->getContentSize().width;
}

float SubTopicItem::getHeight() const {
    return _button->getContentSize().height;
}
