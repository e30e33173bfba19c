/*
 * Asks the server for a subtopic's ranking and shows it as a list of rows. init raises the overlay
 * and posts the request; the reply passes through onGetRanking to parseRanking, and setupGUI
 * builds the layout and one row per entry. Each row reports through onRowReady, which counts
 * _pendingRows down and drops the overlay at zero. With nothing to wait for, setupGUI drops the
 * overlay itself.
 */
#include "screens/RangkingScreen.h"

#include "core/Tools.h"
#include "core/World.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "screens/ScreenKit.h"
#include "services/HttpHelper.h"
#include "ui/RankItem.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

using engine::ui::Widget;

bool RangkingScreen::init() {
    if (!Layer::init()) {
        return false;
    }
    startLoading(this);
    screen_kit::addSnapshotBackdrop(*this);

    World* world = World::getInstance();
    std::string subtopic = world->_topicName;
    // Works on a copy, so _topicName keeps its spaces for the title: "Sepak Bola" is sent as
    // "Sepak_Bola".
    Tools::getInstance()->replaceAll(subtopic, " ", "_");
    const std::string path = "/api/rank/player/" + HttpHelper::pathValue(world->_userId) + "/" +
                             HttpHelper::pathValue(subtopic);
    screen_kit::post(this, path, [this](const std::string& body) { onGetRanking(body); });
    initChallengeScreenParent();

    // The back key works while the rows load too: a row that never answers cannot trap the
    // player.
    screen_kit::onBackKey(*this, [] { navigation::pop(); });
    return true;
}

// Fills three parallel vectors, so an entry needs both its texts before anything is appended. With
// size 3 and entry "1" lacking its score, entries "0" and "2" are added with places 1 and 3. A
// size that is missing, not an integer or below 1 still returns true, as an empty ranking.
bool RangkingScreen::parseRanking(const std::string& body, std::vector<std::string>& ids,
                                  std::vector<std::string>& scores, std::vector<int>& places) {
    rapidjson::Document doc;
    if (!HttpHelper::readAnswer(body, doc)) {
        return false;
    }
    const rapidjson::Value* size = engine::json::member(doc, "size");
    if (!size || !size->IsInt() || size->GetInt() <= 0) {
        return true;
    }
    // No ranking holds more entries than the reply has members.
    const int count = std::min(size->GetInt(), static_cast<int>(doc.MemberCount()));
    for (int k = 0; k < count; ++k) {
        const rapidjson::Value* row = engine::json::member(doc, std::to_string(k).c_str());
        const rapidjson::Value* id = row ? engine::json::stringAt(*row, {"id"}) : nullptr;
        const rapidjson::Value* score = row ? engine::json::stringAt(*row, {"score"}) : nullptr;
        if (id && score) {
            ids.emplace_back(id->GetString(), id->GetStringLength());
            scores.emplace_back(score->GetString(), score->GetStringLength());
            places.push_back(k + 1);
        }
    }
    return true;
}

void RangkingScreen::onGetRanking(const std::string& body) {
    std::vector<std::string> ids;
    std::vector<std::string> scores;
    std::vector<int> places;
    // A refusal returns before anything is appended, so the lists are empty and setupGUI still
    // runs: the player gets the close button and the overlay goes.
    if (!parseRanking(body, ids, scores, places)) {
        engine::logError("ranking: the server refused the ranking of \"" +
                         World::getInstance()->_topicName + "\"; showing it empty");
    }
    setupGUI(ids, scores, places);
}

// scores must be at least as long as ids, since both are read with the same index; places may be
// shorter, and a row without one takes its position in the list.
void RangkingScreen::setupGUI(const std::vector<std::string>& ids,
                              const std::vector<std::string>& scores,
                              const std::vector<int>& places) {
    Widget* root = screen_kit::addLayout(*this, LAYOUT);
    if (!root) {
        finishLoading();
        return;
    }
    if (auto* layout = dynamic_cast<engine::ui::Layout*>(root)) {
        layout->setBackGroundColorOpacity(BACKGROUND_OPACITY);
    }

    Widget* panel = screen_kit::lookUp(root, LAYOUT, "panel_opt");
    Widget* banner = screen_kit::lookUp(panel, LAYOUT, "panel_opt/bg_subtopik");
    if (auto* title = dynamic_cast<engine::ui::TextBMFont*>(
            screen_kit::lookUp(banner, LAYOUT, "panel_opt/bg_subtopik/subtopik"))) {
        // A title found means a banner found, because lookUp returns null for a null root; banner
        // therefore needs no check of its own.
        title->setString("#" + World::getInstance()->_topicName);
        // An even number of points: the centred nine-slice box then starts on a whole point
        // and shows no seams.
        const float width = title->getContentSize().width * title->getScaleX() + 15.0f;
        // A scaled title width of 100 makes 115 with the padding; half of it, 57.5, rounds up to
        // 58, and the box becomes 116 wide. The title is centred afterwards because it needs the
        // new size.
        banner->setContentSize({2.0f * std::ceil(width * 0.5f),
                                banner->getContentSize().height * banner->getScaleY()});
        title->setPosition(banner->getContentSize().width * 0.5f,
                           banner->getContentSize().height * 0.5f);
    }
    if (Widget* close = screen_kit::lookUp(panel, LAYOUT, "panel_opt/close_btn")) {
        close->addTouchEventListener(
            [this](Widget* sender, Widget::TouchEventType type) { onCloseClicked(sender, type); });
    }
    if (Widget* empty = panel ? engine::ui::seekWidgetByName(panel, "kosong") : nullptr) {
        empty->setVisible(ids.empty());
    }

    Widget* list = screen_kit::lookUp(panel, LAYOUT, "panel_opt/panel_isi");
    Widget* rowTemplate = screen_kit::lookUp(root, LAYOUT, "list_friend");
    // Set before the first row is made, so a row that reports while it is being initialised is
    // already counted. A missing list or template counts as no rows, which drops the overlay
    // below.
    _pendingRows = list && rowTemplate ? static_cast<int>(ids.size()) : 0;
    if (_pendingRows == 0) {
        finishLoading();
        return;
    }
    for (std::size_t k = 0; k < ids.size(); ++k) {
        RankItem* row = RankItem::create();
        const int rank = k < places.size() ? places[k] : static_cast<int>(k) + 1;
        // The rows belong to this screen's tree, so their callback never outlives it.
        if (row->initItem(rowTemplate, ids[k], scores[k], rank, [this] { onRowReady(); })) {
            list->addChild(row);
        }
    }
    layoutRows(list);
}

// The inner height is the sum of the row heights and their vertical margins: three rows of 80 with
// margins of 5 above and below need 270. Call it after the rows are added, as later ones would not
// be counted.
void RangkingScreen::layoutRows(Widget* list) {
    auto* view = dynamic_cast<engine::ui::ScrollView*>(list);
    if (!view) {
        return;
    }
    float height = 0.0f;
    for (engine::Node* child : view->getChildren()) {
        auto* row = dynamic_cast<Widget*>(child);
        if (!row) {
            continue;
        }
        height += row->getContentSize().height;
        if (const auto* parameter = row->getLayoutParameter()) {
            height += parameter->getMargin().top + parameter->getMargin().bottom;
        }
    }
    view->setInnerContainerSize({view->getContentSize().width, height});
    // The rows are placed in the resized container first, then the view moves to the top of the
    // finished list.
    view->getInnerContainer()->forceDoLayout();
    view->jumpToTop();
}

// With three rows pending, the reports leave 2, 1 and 0, and the third drops the overlay. The
// order in which rows answer does not matter.
void RangkingScreen::onRowReady() {
    if (--_pendingRows <= 0) {
        finishLoading();
    }
}

void RangkingScreen::onCloseClicked(Widget*, Widget::TouchEventType type) {
    if (type == Widget::TouchEventType::Ended) {
        navigation::pop();
    }
}
