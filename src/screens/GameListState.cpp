/*
 * Builds a full-screen list of games from the lists World holds and shows the loading overlay when
 * an event asks for it. The base class's init does the shared work in a fixed order: back key,
 * layout, header, scroll list, then panel. The two derived classes plug in through lists() and
 * makePanel(), which init calls only once the scroll content exists, since makePanel adds its
 * panel there. Header parts that the layout lacks are passed over, and init still succeeds.
 */
#include "screens/GameListState.h"

#include "core/World.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "screens/ScreenKit.h"
#include "ui/InvitationPanel.h"
#include "ui/ReportPanel.h"
#include "ui/ScreenHeader.h"

using engine::ui::Widget;

namespace {

// The bands take the colour of the list's background.
template <class Screen> engine::Scene* sceneWith() {
    return screen_kit::sceneWith<Screen>([](engine::Scene& scene, Screen& screen) {
        if (Widget* background = engine::ui::seekWidgetByName(&screen, "Panel_1")) {
            scene.setBackgroundColor(background->getColor());
        }
    });
}

} // namespace

GameListState::~GameListState() {
    getEventDispatcher()->removeEventListener(_startLoadingListener);
}

// The listener lives from onEnter to onExit, so the screen does not react to the event while it is
// off stage. The null check keeps a repeated onEnter from registering a second one.
void GameListState::onEnter() {
    Layer::onEnter();
    if (!_startLoadingListener) {
        _startLoadingListener = getEventDispatcher()->addCustomEventListener(
            InvitationPanel::START_LOADING, [this](engine::EventCustom*) { startLoading(this); });
    }
}

void GameListState::onExit() {
    getEventDispatcher()->removeEventListener(_startLoadingListener);
    // Cleared so that the next onEnter registers a new listener; a pointer left here would make
    // its check skip that.
    _startLoadingListener = nullptr;
    Layer::onExit();
}

// Returns false only when the base layer fails. A missing layout, scroll view, scroll content or
// template node ends the build early but still returns true, which leaves a screen that the back
// key can close.
bool GameListState::init() {
    if (!Layer::init()) {
        return false;
    }
    engine::Director* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();

    // The back key works even when the layout cannot be had.
    screen_kit::onBackKey(*this, [] { navigation::pop(); });
    // Set before the layout is loaded, so a pushed challenge finds a parent for its popup even on
    // an otherwise empty screen.
    initChallengeScreenParent();
    World::getInstance()->_showSavedResult = false;

    Widget* root = engine::ui::LayoutLoader::loadFile(LAYOUT);
    if (!root) {
        return true;
    }
    root->setContentSize(visible);
    addChild(root);
    Widget* templates = screen_kit::lookUp(root, LAYOUT, "template");
    Widget* rowTemplate = screen_kit::lookUp(templates, LAYOUT, "template/sub_topic_button");
    Widget* subInfoTemplate = screen_kit::lookUp(templates, LAYOUT, "template/info_panel");

    // Stays 0 without a header, and the list then takes the full visible height. With a visible
    // height of 800 and a header of 100 the list gets 700.
    float headerHeight = 0.0f;
    if (Widget* header = screen_kit::lookUp(root, LAYOUT, "Header")) {
        headerHeight = header->getContentSize().height;
        if (auto* logo = dynamic_cast<engine::ui::TextBMFont*>(
                screen_kit::lookUp(header, LAYOUT, "Header/Logo"))) {
            logo->setPositionX(origin.x + visible.width * 0.5f);
            logo->setString(title());
        }
        ScreenHeader::addBackButton(*header, origin.x, [] { navigation::pop(); });
        if (auto* menu = dynamic_cast<engine::ui::Button*>(
                screen_kit::lookUp(header, LAYOUT, "Header/menu_button"))) {
            screen_kit::addOptionsAction(*menu, origin.x + visible.width);
        }
    }
    _scrollView =
        dynamic_cast<engine::ui::ScrollView*>(screen_kit::lookUp(root, LAYOUT, "scrollview"));
    // The header and its back button are already in place, so the screen can still be left without
    // a list.
    if (!_scrollView) {
        return true;
    }
    _scrollView->setContentSize({visible.width, visible.height - headerHeight});
    _scrollView->setPosition(origin);
    _scrollContent = screen_kit::stackList(*_scrollView, LAYOUT);
    if (auto* content = dynamic_cast<engine::ui::Layout*>(_scrollContent)) {
        if (Widget* banner = engine::ui::getChildWidgetByName(content, "gbr_sub")) {
            banner->removeFromParentAndCleanup(true);
        }
    }
    if (!_scrollContent || !templates) {
        return true;
    }

    // A copy: a row's action may hand new lists to World while this screen still shows these.
    const std::array<std::vector<std::string>, 4> games = lists();
    // Null when the panel could not be set up; makePanel has then already taken it out of the
    // scroll content, and the list stays empty.
    _panel = makePanel(templates, subInfoTemplate, rowTemplate, games);
    if (_panel) {
        auto* parameter = engine::ui::LinearLayoutParameter::create();
        parameter->setGravity(engine::ui::LinearLayoutParameter::Gravity::CenterHorizontal);
        parameter->setMargin({0.0f, 10.0f, 0.0f, 10.0f});
        _panel->setLayoutParameter(parameter);
        _panel->updateContent(false);
    }
    // Comes after the panel's own update, and runs even when there is no panel.
    updateScrollview(nullptr);
    return true;
}

// Refers to World's own lists, so a caller that keeps the reference sees later changes.
const std::array<std::vector<std::string>, 4>& InvitationState::lists() const {
    return World::getInstance()->_invitationLists;
}

// The panel joins the scroll content before it is set up, so a failed set-up has to remove it
// again or an empty panel would stay in the list. The caller gets a plain pointer that it does not
// own: the scroll content holds the panel as its child.
GameListPanel* InvitationState::makePanel(engine::Node* bodyTemplate, engine::Node* subInfoTemplate,
                                          engine::Node* rowTemplate,
                                          const std::array<std::vector<std::string>, 4>& games) {
    InvitationPanel* panel = InvitationPanel::create();
    _scrollContent->addChild(panel);
    if (!panel->initNoHeader(bodyTemplate, subInfoTemplate, "", "")) {
        panel->removeFromParentAndCleanup(true);
        return nullptr;
    }
    panel->addInvitations(games[0], games[1], games[2], rowTemplate, nullptr, false);
    return panel;
}

const std::array<std::vector<std::string>, 4>& ReportState::lists() const {
    return World::getInstance()->_reportLists;
}

// Keeps the same contract as InvitationState::makePanel: null means that the panel has been
// removed again, and only the first three lists are used.
GameListPanel* ReportState::makePanel(engine::Node* bodyTemplate, engine::Node* subInfoTemplate,
                                      engine::Node* rowTemplate,
                                      const std::array<std::vector<std::string>, 4>& games) {
    ReportPanel* panel = ReportPanel::create();
    _scrollContent->addChild(panel);
    if (!panel->initNoHeader(bodyTemplate, subInfoTemplate, "", "")) {
        panel->removeFromParentAndCleanup(true);
        return nullptr;
    }
    panel->addReports(games[0], games[1], games[2], rowTemplate, nullptr, false);
    return panel;
}
