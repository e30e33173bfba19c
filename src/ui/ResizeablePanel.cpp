/*
 * Lays out a column of entries in a box that changes height with them. initPanel or initNoHeader
 * has to run first, since the body and the holder are null until then. Changes to _items take
 * effect with updateContent, which renumbers and places the entries and either sets the new height
 * directly or leaves it to update, frame by frame. Both ways set the panel's size, call
 * updateInnerLayout to hang the parts from the new top edge, and then notify the scroll container.
 */
#include "ui/ResizeablePanel.h"

#include "core/Tools.h"
#include "core/World.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/MoveActions.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/WidgetLookup.h"
#include "ui/AnimatedScrollviewContainer.h"
#include "ui/TopicContentItem.h"

#include <algorithm>
#include <cmath>

using engine::ui::ImageSource;
using engine::ui::Layout;
using engine::ui::LinearLayoutParameter;

namespace {

Layout* tintedBox(const char* frame, const engine::Size& size, const engine::Color3B& colour) {
    Layout* box = Layout::create();
    box->setBackGroundImage(frame, ImageSource::Frame);
    box->setBackGroundImageScale9Enabled(true);
    box->setContentSize(size);
    box->setColor(colour);
    return box;
}

LinearLayoutParameter* centredParameter(float top) {
    LinearLayoutParameter* parameter = LinearLayoutParameter::create();
    parameter->setGravity(LinearLayoutParameter::Gravity::CenterHorizontal);
    parameter->setMargin({0.0f, top, 0.0f, 0.0f});
    return parameter;
}

} // namespace

bool ResizeablePanel::init() {
    if (!Layout::init()) {
        return false;
    }
    setLayoutParameter(centredParameter(10.0f));
    return true;
}

bool ResizeablePanel::initPanel(const std::string& title, engine::Node* headerTemplate,
                                engine::Node* subInfoTemplate, const std::string& defaultIcon,
                                const engine::Color3B& colour) {
    // Returning here leaves _body null, and updateContent and updateInnerLayout then do nothing.
    if (!headerTemplate) {
        engine::log("ResizeablePanel \"" + title + "\": no header template; the panel is empty");
        return false;
    }
    _subInfoTemplate = subInfoTemplate;
    _defaultIcon = defaultIcon;
    const float width = headerTemplate->getContentSize().width;
    const float height = headerTemplate->getContentSize().height;

    _header = tintedBox(HEADER_FRAME, {width, height}, colour);
    addChild(_header);
    _titleLabel = engine::Label::createWithBMFont(TITLE_FONT, title);
    // The template child only lends its place, scale and colour; the title shown is the new label.
    if (engine::ui::Widget* place =
            engine::ui::getChildWidgetByName(headerTemplate, "judul_topic")) {
        if (_titleLabel) {
            _titleLabel->setAnchorPoint(place->getAnchorPoint());
            _titleLabel->setPosition(place->getPosition());
            _titleLabel->setScaleX(place->getScaleX());
            _titleLabel->setScaleY(place->getScaleY());
            _titleLabel->setColor(place->getColor());
        }
    } else {
        engine::log("ResizeablePanel: header template \"" + headerTemplate->getName() +
                    "\" has no child \"judul_topic\"; the title is left out");
        // With a null label setTitleString does nothing and getTitleString returns an empty text.
        _titleLabel = nullptr;
    }
    if (_titleLabel) {
        _header->addChild(_titleLabel);
    }

    _body = tintedBox(BODY_FRAME, {width, INITIAL_BODY_HEIGHT}, colour);
    // Anchored at its top left corner, so a change of height moves the lower edge and the top
    // stays put.
    _body->setAnchorPoint({0.0f, 1.0f});
    addChild(_body);

    _itemHolder = Layout::create();
    _itemHolder->setContentSize({width, 0.0f});
    addChild(_itemHolder);

    setContentSize({width, height + INITIAL_BODY_HEIGHT});
    // Needs the panel's size set first, as the parts are placed from that height.
    updateInnerLayout();
    return true;
}

bool ResizeablePanel::initNoHeader(engine::Node* bodyTemplate, engine::Node* subInfoTemplate,
                                   const std::string& defaultIcon, const std::string& colourText) {
    if (!bodyTemplate) {
        engine::log("ResizeablePanel: no body template; the panel is empty");
        return false;
    }
    _subInfoTemplate = subInfoTemplate;
    _defaultIcon = defaultIcon;
    const float width = bodyTemplate->getContentSize().width;
    const engine::Color3B colour = colourText.empty()
                                       ? bodyTemplate->getColor()
                                       : Tools::getInstance()->stringToRGB(colourText);

    _body = tintedBox(FULL_FRAME, {width, INITIAL_BODY_HEIGHT}, colour);
    _body->setAnchorPoint({0.0f, 1.0f});
    _body->setLayoutParameter(centredParameter(0.0f));
    addChild(_body);

    _itemHolder = Layout::create();
    _itemHolder->setContentSize({width, 0.0f});
    addChild(_itemHolder);

    setContentSize(_body->getContentSize());
    updateInnerLayout();
    return true;
}

float ResizeablePanel::getWidth() const {
    return _body ? _body->getContentSize().width : 0.0f;
}

float ResizeablePanel::getHeight() const {
    return _body ? _body->getContentSize().height : 0.0f;
}

void ResizeablePanel::setTitleString(const std::string& title) {
    if (_titleLabel) {
        _titleLabel->setString(title);
    }
}

std::string ResizeablePanel::getTitleString() const {
    return _titleLabel ? _titleLabel->getString() : std::string();
}

float ResizeablePanel::spacing() const {
    // Whole points: rows at fractions of a pixel show the seams of their nine-slice pictures.
    return std::round(_itemSpacing * World::getInstance()->_scaleFactor);
}

float ResizeablePanel::headerHeight() const {
    return _header ? _header->getContentSize().height : 0.0f;
}

// With s = 10 and two entries 80 high, the height is 15 + 90 + 90 = 195. The entries then lie at y
// = -90 and -180, so the second one's position is 15 above the lower edge of the box.
float ResizeablePanel::getContentHeight() {
    if (_items.empty()) {
        return 1.0f;
    }
    const float s = spacing();
    float height = std::round(1.5f * s);
    for (const TopicContentItem* item : _items) {
        height += item->getHeight() + s;
    }
    return height;
}

void ResizeablePanel::updateInnerLayout() {
    if (!_body || !_itemHolder) {
        return;
    }
    // Positions count from the panel's bottom, so they must be set again whenever its height
    // changes. For a panel 260 high with a header of 60, the header goes to 200, and the body's
    // top and the holder to 202, an overlap of 2.
    const float height = getContentSize().height;
    if (_header) {
        _header->setPositionY(height - _header->getContentSize().height);
        const float top = _header->getPositionY() + _headerOverlap;
        _body->setPositionY(top);
        _itemHolder->setPositionY(top);
    } else {
        _body->setPositionY(height);
        _itemHolder->setPositionY(height);
    }
}

void ResizeablePanel::updateContent(bool animated) {
    if (!_body) {
        return;
    }
    const float s = spacing();
    float y = 0.0f;
    for (std::size_t n = 0; n < _items.size(); ++n) {
        TopicContentItem* item = _items[n];
        // toggleSubInfoPanel computes list positions from this index, so a change to _items needs
        // an updateContent before the next tap.
        item->setIndex(static_cast<int>(n));
        y -= item->getHeight() + s;
        if (animated) {
            // A glide still running from an earlier change would pull the entry towards its old
            // place.
            item->stopAllActions();
            item->runAction(engine::MoveTo::create(_animDuration, {item->getPositionX(), y}));
        } else {
            item->setPositionY(y);
        }
    }
    const float content = getContentHeight();
    const float width = _body->getContentSize().width;
    if (animated) {
        const float body = _body->getContentSize().height;
        // At equal heights only the entries move, and no height steps are started.
        if (body != content) {
            _isAnimating = true;
            scheduleUpdate();
            _animTimeLeft = _animDuration;
            // The change over the whole duration, of which update adds a share per frame: from 195
            // to 285 it is 90, so a frame of 0.05 out of 0.2 seconds adds 22.5.
            _animDeltaHeight = content - body;
            _animTargetHeight = content;
        }
        return;
    }
    // Ends a height animation in progress; its next step would overwrite the size set below.
    _isAnimating = false;
    unscheduleUpdate();
    _body->setContentSize({width, content});
    _itemHolder->setContentSize({width, content});
    setContentSize({width, std::trunc(headerHeight()) + content});
    updateInnerLayout();
    updateScrollViewOnParent();
}

void ResizeablePanel::update(float dt) {
    if (!_isAnimating) {
        return;
    }
    _animTimeLeft -= dt;
    float body = _body->getContentSize().height + dt * _animDeltaHeight / _animDuration;
    if (_animTimeLeft < 0.0f) {
        _isAnimating = false;
        unscheduleUpdate();
        // The last step takes the exact target, so neither summed rounding nor a long frame leaves
        // the box too high or too low.
        body = _animTargetHeight;
    }
    const float width = _body->getContentSize().width;
    _body->setContentSize({width, body});
    setContentSize({width, std::ceil(headerHeight() + body)});
    _itemHolder->setContentSize({width, body});
    updateInnerLayout();
    updateScrollViewOnParent();
}

void ResizeablePanel::updateScrollViewOnParent() {
    // Sent through the dispatcher, so the panel needs no pointer to its container.
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(
        AnimatedScrollviewContainer::UPDATE_SCROLLVIEW);
}

void ResizeablePanel::onViewAllClicked(engine::Node*) {
}

TopicContentItem* ResizeablePanel::itemAt(int position) const {
    // Also turns NO_SUB_INFO into null; the sign is tested before the cast to an unsigned type.
    if (position < 0 || position >= static_cast<int>(_items.size())) {
        return nullptr;
    }
    return _items[static_cast<std::size_t>(position)];
}

// Puts the item in the holder but not in _items, while insertItem does the reverse; an entry needs
// both to be drawn and laid out. In a panel 600 wide, an item 560 wide gets x = 20.
void ResizeablePanel::placeItem(TopicContentItem* item) {
    _itemHolder->addChild(item, ITEM_Z_ORDER);
    item->setPositionX((getWidth() - item->getWidth()) * 0.5f);
}

void ResizeablePanel::insertItem(TopicContentItem* item, int index) {
    const auto at = std::clamp(index, 0, static_cast<int>(_items.size()));
    _items.insert(_items.begin() + at, item);
}

void ResizeablePanel::toggleSubInfoPanel(TopicContentItem* row) {
    // A sub-panel is listed directly after its row.
    const int position = row->getIndex() + 1;
    if (row->isExpanded()) {
        removeSubInfoPanel(position);
    } else {
        addSubInfoPanel(position);
    }
    // One call covers both a closing and an opening, so the entries glide straight to their final
    // places.
    updateContent(true);
}

void ResizeablePanel::addSubInfoPanel(int position) {
    if (!_subInfoTemplate) {
        return;
    }
    if (_openSubInfoIndex >= 0) {
        // Closing a sub-panel further up moves later entries one place forward. In the list A,
        // sub, B, C a tap on C (index 3) asks for position 4; with the sub at 1 gone, C is at 2
        // and its own sub-panel belongs at 3.
        if (_openSubInfoIndex < position) {
            --position;
        }
        removeSubInfoPanel(_openSubInfoIndex);
    }
    TopicContentItem* row = itemAt(position - 1);
    // These checks come after the closing, so the earlier sub-panel stays closed even when no new
    // one opens.
    if (!row || !isOpenableRow(row)) {
        return;
    }
    TopicContentItem* sub = createSubInfoPanel(position);
    if (!sub) {
        return;
    }
    _itemHolder->addChild(sub);
    // Starts at the row's place; the updateContent that follows makes it slide down from there.
    sub->setPosition(row->getPosition());
    row->setExpanded(true);
    insertItem(sub, position);
    _openSubInfoIndex = position;
}

void ResizeablePanel::removeSubInfoPanel(int position) {
    TopicContentItem* sub = itemAt(position);
    TopicContentItem* row = itemAt(position - 1);
    // The position must name a sub-panel with an openable row before it; otherwise nothing is
    // changed.
    if (!sub || !row || isOpenableRow(sub) || !isOpenableRow(row)) {
        return;
    }
    row->setExpanded(false);
    sub->stopAllActions();
    sub->runAction(engine::Sequence::create(
        {engine::MoveTo::create(SUB_INFO_CLOSE_DURATION, row->getPosition()),
         engine::CallFunc::create([this, sub] { deleteSubInfoPanel(sub); })}));
    // Leaves the list at once, so its height no longer counts and the rows below close up while it
    // still slides. It stays a child of the holder until the callback deletes it.
    _items.erase(_items.begin() + position);
    _openSubInfoIndex = NO_SUB_INFO;
}

void ResizeablePanel::deleteSubInfoPanel(engine::Node* node) {
    _itemHolder->removeChild(node, true);
}
