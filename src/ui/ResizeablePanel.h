#pragma once

#include "engine/2d/Label.h"
#include "engine/base/Color.h"
#include "engine/base/RefPtr.h"
#include "engine/ui/Layout.h"

#include <string>
#include <vector>

class TopicContentItem;

// A collapsible panel of a scroll list: a tinted box, optionally under a header bar with a
// title, holding a column of rows (TopicContentItem). A tapped row of a panel with an info
// template opens an info sub-panel under it; at most one is open, opening another closes it
// first. The rows glide to their places and the box grows or shrinks over ANIM_DURATION; every
// step raises "update_scrollview", so the screen's scroll container stacks the panels again.
//
// Geometry: the rows hang below the item holder's origin, entry n at
// y = -(sum of the heights of entries 0..n + (n + 1) * s), s = ITEM_SPACING * World::_scaleFactor
// rounded to whole points; the box is that sum for all entries plus 1.5 * s (rounded) high, 1 when
// empty.
class ResizeablePanel : public engine::ui::Layout {
public:
    static constexpr float ITEM_SPACING = 10.0f;
    static constexpr float HEADER_OVERLAP = 2.0f;
    static constexpr float ANIM_DURATION = 0.2f;
    static constexpr float SUB_INFO_CLOSE_DURATION = 0.2f;
    static constexpr int NO_SUB_INFO = -99;
    static constexpr int ITEM_Z_ORDER = 10;
    static constexpr float INITIAL_BODY_HEIGHT = 200.0f;
    static constexpr const char* HEADER_FRAME = "BG_list_top.png";
    static constexpr const char* BODY_FRAME = "BG_list_bot.png";
    static constexpr const char* FULL_FRAME = "BG_list_full.png";
    static constexpr const char* TITLE_FONT = "Brenvia_fin/centrale_light.fnt";

    bool init() override;
    // Steps the body's height; scheduled only while it changes.
    void update(float dt) override;

    // A panel with a header of the header template's size, its title placed like the
    // template's "judul_topic", both bars tinted with `colour`. False without a header template.
    bool initPanel(const std::string& title, engine::Node* headerTemplate,
                   engine::Node* subInfoTemplate, const std::string& defaultIcon,
                   const engine::Color3B& colour);
    // A panel without header as wide as the body template, tinted with the colour text
    // ("r,g,b"), or with the template's colour when the text is empty.
    bool initNoHeader(engine::Node* bodyTemplate, engine::Node* subInfoTemplate,
                      const std::string& defaultIcon, const std::string& colourText);

    // The body's size.
    float getWidth() const;
    float getHeight() const;
    void setTitleString(const std::string& title);
    std::string getTitleString() const;

    // The height the entries need (see the class comment).
    float getContentHeight();
    // Gives every entry its list index and place and the box its height; animated, the rows
    // glide and the box grows over ANIM_DURATION.
    virtual void updateContent(bool animated);
    // Places the header, the body and the holder inside the panel's current height.
    void updateInnerLayout();
    // Raises "update_scrollview".
    void updateScrollViewOnParent();

    virtual void onViewAllClicked(engine::Node* sender);

    const std::vector<TopicContentItem*>& getItems() const { return _items; }
    int getOpenSubInfoIndex() const { return _openSubInfoIndex; }
    bool isAnimating() const { return _isAnimating; }
    engine::ui::Layout* getBody() const { return _body; }
    engine::ui::Layout* getItemHolder() const { return _itemHolder; }
    engine::ui::Layout* getHeader() const { return _header; }

protected:
    // Opens the sub-panel at list position p, under the row at p - 1, closing the open one.
    virtual void addSubInfoPanel(int position);
    // Closes the sub-panel at list position p: it slides up under its row and is then deleted.
    virtual void removeSubInfoPanel(int position);
    virtual void deleteSubInfoPanel(engine::Node* node);
    // The sub-panel of this panel's kind, initialised for list position p; null when none.
    virtual TopicContentItem* createSubInfoPanel(int position) = 0;
    // Whether the entry may have a sub-panel under it.
    virtual bool isOpenableRow(const TopicContentItem* item) const = 0;

    // A tapped row opens its sub-panel, or closes it when it is open.
    void toggleSubInfoPanel(TopicContentItem* row);
    // Adds the item to the holder above the sub-panels, centred in the panel.
    void placeItem(TopicContentItem* item);
    // Inserts at the index, clamped to the list.
    void insertItem(TopicContentItem* item, int index);
    // The entry at a list position, or null.
    TopicContentItem* itemAt(int position) const;
    float spacing() const;
    float headerHeight() const;

    engine::ui::Layout* _header = nullptr;
    engine::Label* _titleLabel = nullptr;
    engine::ui::Layout* _body = nullptr;
    engine::ui::Layout* _itemHolder = nullptr;
    // Handed to every sub-panel; held so that it outlives a layout that lets it go. Without it
    // the rows cannot open.
    engine::RefPtr<engine::Node> _subInfoTemplate;
    std::string _defaultIcon;
    std::vector<TopicContentItem*> _items;
    float _itemSpacing = ITEM_SPACING;
    float _headerOverlap = HEADER_OVERLAP;
    bool _isAnimating = false;
    float _animDuration = ANIM_DURATION;
    float _animTimeLeft = ANIM_DURATION;
    float _animDeltaHeight = 0.0f;
    float _animTargetHeight = 0.0f;
    int _openSubInfoIndex = NO_SUB_INFO;
};
