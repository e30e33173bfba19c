/*
 * Builds the main menu from the server's reply or from the copy cached in World, and keeps it
 * current while it is shown. init puts up the loading overlay and schedules loadData; the reply is
 * checked, its missing icons are fetched, setupGUI builds the list when none is pending, and
 * finishLoading lifts the overlay once the ad pictures are in too. _pendingIcons, _pendingIklan,
 * _guiReady and _awaitingFinish together decide when each step may run. Network and picture
 * callbacks hold a weak handle to _self, so one that arrives after the menu is gone does nothing.
 * An unusable first reply ends in a panel offering another try or a logout.
 */
#include "screens/MainMenuState.h"

#include "core/SafeName.h"
#include "core/SoundHelper.h"
#include "core/Tools.h"
#include "core/World.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/KeyCode.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "platform/Services.h"
#include "platform/device/Device.h"
#include "screens/ScreenKit.h"
#include "services/AdHelper.h"
#include "services/FacebookHelper.h"
#include "services/GcmHelper.h"
#include "services/HttpHelper.h"
#include "ui/InvitationPanel.h"
#include "ui/RemotePictures.h"
#include "ui/RemoteSprite.h"
#include "ui/ReportPanel.h"
#include "ui/ScreenHeader.h"
#include "ui/TopicContentItem.h"
#include "ui/TopicPanel.h"

#include <sstream>

using engine::ui::LinearLayoutParameter;
using engine::ui::Widget;

namespace {

// The no-connection screen's panel, with texts and buttons of its own for a refused reply.
constexpr const char* REFUSAL_LAYOUT = "Brenvia_fin/tak_ada_koneksi.json";

// The margin is given as left, top, right, bottom, so only the vertical gaps vary between list
// entries.
LinearLayoutParameter* listParameter(float top, float bottom) {
    LinearLayoutParameter* parameter = LinearLayoutParameter::create();
    parameter->setGravity(LinearLayoutParameter::Gravity::CenterHorizontal);
    parameter->setMargin({0.0f, top, 0.0f, bottom});
    return parameter;
}

} // namespace

// Wraps a member function as a callback whose parameters are deduced from the method itself. The
// lambda holds only a weak handle: once the destructor has reset _self, lock() fails and the call
// is dropped. It does not keep the menu alive.
template <class... Args> auto MainMenuState::guarded(void (MainMenuState::*method)(Args...)) {
    return [alive = std::weak_ptr<MainMenuState*>(_self), method](Args... args) {
        if (auto menu = alive.lock()) {
            ((*menu)->*method)(args...);
        }
    };
}

// _self goes first, so a guarded callback fired during the rest of the teardown finds no menu. The
// listeners capture a plain `this`, which the handle does not cover, so they must be removed by
// hand.
MainMenuState::~MainMenuState() {
    _self.reset();
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    events->removeEventListener(_startLoadingListener);
    events->removeEventListener(_refusalListener);
    events->removeEventListener(_gameUpdateListener);
}

bool MainMenuState::init() {
    if (!Layer::init()) {
        return false;
    }
    startLoading();
    HttpHelper* http = HttpHelper::getInstance();
    http->setConnectTimeout(CONNECT_TIMEOUT);
    http->setReadTimeout(READ_TIMEOUT);
    FacebookHelper::getInstance()->clearRequestCallbacks();
    // Left to the scheduler because cached data can run the whole chain in one go, as far as
    // finishLoading and its challenge screen. By then init has added its listeners and called
    // initChallengeScreenParent.
    scheduleOnce([this](float) { loadData(); }, 0.0f, "load_data");
    SoundHelper::getInstance()->playBgm(MUSIC, true);

    screen_kit::onBackKey(*this, [] { engine::Director::getInstance()->end(); });
    _refusalListener = getEventDispatcher()->addCustomEventListener(
        InvitationPanel::REFUSE_INVITATION, [this](engine::EventCustom* event) {
            auto* refusal = static_cast<InvitationPanel::Refusal*>(event->getUserData());
            // While one menu replaces another, two may be listening. The first to get the event
            // marks it taken, so the refusal is posted once.
            if (refusal && !refusal->taken) {
                refusal->taken = true;
                finishRefusal(refusal->gameId);
            }
        });
    _gameUpdateListener = getEventDispatcher()->addCustomEventListener(
        GcmHelper::NOTIF_GAME_UPDATE, [this](engine::EventCustom*) { refreshMenuData(); });
    initChallengeScreenParent();
    return true;
}

// Covers the menu unless it is covered already, then posts the refusal. With the list built,
// startLoading leaves _awaitingFinish false, so this overlay is not lifted by ad pictures; it goes
// when the menu is replaced.
void MainMenuState::finishRefusal(const std::string& gameId) {
    if (!_loadingLayer) {
        startLoading();
    }
    HttpHelper::getInstance()->addRequest(
        InvitationPanel::refusalUrl(gameId), platform::HttpMethod::Post, this,
        [alive = std::weak_ptr<MainMenuState*>(_self)](const std::string&) {
            // The reply's text is ignored; any answer delivered here reloads the menu. The check
            // keeps a late one from pulling the player back from a screen opened since.
            if (alive.lock()) {
                navigation::replace(navigation::Route::MainMenu);
            }
        },
        true);
}

void MainMenuState::onEnter() {
    Layer::onEnter();
    // onEnter can run more than once for one menu. The test avoids a second registration, and the
    // null set by onExit lets the next entry register again.
    if (!_startLoadingListener) {
        _startLoadingListener = getEventDispatcher()->addCustomEventListener(
            START_LOADING, [this](engine::EventCustom*) { startLoading(); });
    }
}

void MainMenuState::onExit() {
    // By its own handle: a new menu may already listen under the same name.
    getEventDispatcher()->removeEventListener(_startLoadingListener);
    _startLoadingListener = nullptr;
    Layer::onExit();
}

// Puts up the overlay and starts loading the internal ads in random order, as hidden children
// until finishLoading gives each a page. On a menu already built, onLoading will not call
// finishLoading, so the carousel gets no second set of pages.
void MainMenuState::startLoading() {
    const std::map<int, std::pair<std::string, std::string>> ads =
        AdHelper::getInstance()->_internalAds;
    std::vector<std::pair<std::string, std::string>> left;
    for (const auto& [index, ad] : ads) {
        left.push_back(ad);
    }
    // Counted in full before any sprite is made, so a picture that finishes during the loop cannot
    // bring the count to zero early. Sprites that could not be created are taken off again: three
    // ads with one failure leave two to wait for.
    _pendingIklan = static_cast<int>(left.size());
    _iklanSprites.clear();
    // Once the list is built the overlay stays until the menu is replaced: "start_loading" covers
    // the menu while another part (a refusal) works.
    _awaitingFinish = !_guiReady;
    while (!left.empty()) {
        // Picks one of the ads still left. With three left, a random value of 0.5 gives 1.5, cut
        // to index 1; a value of exactly 1 would give 3, past the end, and is held at 2.
        const auto k = std::min(static_cast<std::size_t>(Tools::getInstance()->rand() *
                                                         static_cast<float>(left.size())),
                                left.size() - 1);
        const auto [url, link] = left[k];
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
        RemoteSprite* sprite = RemoteSprite::createWithURL(
            url, "", false, guarded(&MainMenuState::onRemoteImageLoaded), 0, true, false, nullptr,
            "");
        if (!sprite) {
            --_pendingIklan;
            continue;
        }
        sprite->setVisible(false);
        // The number stored is the place in the shuffled order, starting at 0, and it later names
        // the ad in the logged click event.
        _iklanLinks[sprite] = {static_cast<int>(_iklanSprites.size()), link};
        addChild(sprite);
        _iklanSprites.emplace_back(sprite);
    }
    ILoadingScreen::startLoading(this);
}

// Uses the cached reply while it is present and no older than MENU_DATA_MAX_AGE, otherwise asks
// the server. `cached` serves only as a test read; onHttpRequestCompleted reads the text again
// into _menu.
void MainMenuState::loadData() {
    World* world = World::getInstance();
    const double age = engine::Director::getInstance()->getTotalTime() - world->_mainMenuDataTime;
    if (world->_mainMenuData.empty() || age > MENU_DATA_MAX_AGE) {
        requestMenuData();
        return;
    }
    MainMenuData cached;
    std::string error;
    if (!readMainMenuData(world->_mainMenuData, cached, error)) {
        // Never stored like this by the menu; whoever edited it, the server has the truth.
        engine::log("MainMenuState: the cached menu data is unusable (" + error +
                    "); asking the server again");
        world->_mainMenuData.clear();
        requestMenuData();
        return;
    }
    onHttpRequestCompleted(world->_mainMenuData);
}

// The arrival time is stamped in this callback and not in onHttpRequestCompleted, which loadData
// also calls with the cached text. Stamped there, each visit would renew the age and the cache
// would never expire.
void MainMenuState::requestMenuData() {
    World* world = World::getInstance();
    screen_kit::post(this, "/api/loadMainMenuData/" + HttpHelper::pathValue(world->_userId),
                     [alive = std::weak_ptr<MainMenuState*>(_self)](const std::string& body) {
                         if (auto menu = alive.lock()) {
                             World::getInstance()->_mainMenuDataTime =
                                 engine::Director::getInstance()->getTotalTime();
                             (*menu)->onHttpRequestCompleted(body);
                         }
                     });
}

// Fetches the menu again without an overlay when a game update is announced. Until _guiReady is
// set the first load is still under way and there is no list to update.
void MainMenuState::refreshMenuData() {
    // Covered, a refusal is in flight: a reply read before the deletion would bring the refused
    // game back into the cache.
    if (!_guiReady || _loadingLayer) {
        return;
    }
    World* world = World::getInstance();
    screen_kit::post(this, "/api/loadMainMenuData/" + HttpHelper::pathValue(world->_userId),
                     guarded(&MainMenuState::onMenuDataRefreshed));
}

// Reads into a separate struct, so a bad reply leaves the shown menu and the cache alone. A good
// one always refreshes the cache and World's facts, but the panels are rebuilt only when the
// invitation or report texts differ.
void MainMenuState::onMenuDataRefreshed(const std::string& body) {
    MainMenuData fresh;
    std::string error;
    if (!readMainMenuData(body, fresh, error)) {
        engine::log("MainMenuState: the refreshed menu reply is unusable (" + error + ")");
        return;
    }
    World* world = World::getInstance();
    world->_mainMenuData = body;
    world->_mainMenuDataTime = engine::Director::getInstance()->getTotalTime();
    // Must be worked out before the move below, which overwrites the old lists it compares with.
    const bool changed = fresh.invitations != _menu.invitations || fresh.reports != _menu.reports;
    _menu = std::move(fresh);
    storeMenuFacts();
    if (!changed || !_scrollList || !_templates) {
        return;
    }
    // The panels are destroyed here, so _panels has to be emptied before addPanels records the new
    // ones. The templates stay in the layout and are used again.
    for (engine::Node* panel : _panels) {
        _scrollList->removeChild(panel, true);
    }
    _panels.clear();
    addPanels(*_templates);
    updateScrollview(nullptr);
}

// Takes the first reply, fresh or cached. On failure _guiReady stays false, which also keeps
// refreshMenuData and onLoading from acting on a menu that was never built.
void MainMenuState::onHttpRequestCompleted(const std::string& body) {
    std::string error;
    if (!readMainMenuData(body, _menu, error)) {
        engine::log("MainMenuState: the menu reply is unusable (" + error + ")");
        // The base version only: this class's own finishLoading would also fill the carousel and
        // might open the challenge screen on top of the refusal panel.
        ILoadingScreen::finishLoading();
        _awaitingFinish = false;
        showRefusal();
        return;
    }
    // Stored only after the read succeeded, so an unusable reply never enters the cache. On the
    // cached path `body` is this very string and the assignment changes nothing.
    World::getInstance()->_mainMenuData = body;
    loadIconAndBanner();
}

// Borrows another screen's layout and puts its own texts in. Only panel_awal is required; a
// missing label or button is passed over. The panel sits at the overlay's z-order, and the overlay
// has been lifted before this is called.
void MainMenuState::showRefusal() {
    Widget* root = engine::ui::LayoutLoader::loadFile(REFUSAL_LAYOUT);
    Widget* panel = root ? engine::ui::getChildWidgetByName(root, "panel_awal") : nullptr;
    if (!panel) {
        engine::log(std::string("MainMenuState: ") + REFUSAL_LAYOUT + " has no panel_awal");
        return;
    }
    root->setName(REFUSAL_PANEL);
    addChild(root, ILoadingScreen::LOADING_Z_ORDER);
    const auto text = [panel](const char* name, const char* value) {
        if (auto* label =
                dynamic_cast<engine::ui::TextBMFont*>(engine::ui::seekWidgetByName(panel, name))) {
            label->setString(value);
        }
    };
    text("judul", "Menu gagal dimuat");
    text("pesan",
         "Server tidak dapat memuat menumu.\nCoba lagi, atau keluar dari akun\nlalu masuk lagi.");
    if (auto* again =
            dynamic_cast<engine::ui::Button*>(engine::ui::seekWidgetByName(panel, "coba_button"))) {
        // A new menu repeats the load from the start. It does ask the server, since the refused
        // reply was not cached and whatever the cache holds was already empty or too old.
        onTapEnded(*again, [] { navigation::replace(navigation::Route::MainMenu); });
    }
    if (auto* logout =
            dynamic_cast<engine::ui::Button*>(engine::ui::seekWidgetByName(panel, "ok_button"))) {
        logout->setTitleText("Keluar akun");
        onTapEnded(*logout, [] {
            FacebookHelper::getInstance()->logout();
            navigation::replace(navigation::Route::Login);
        });
    }
}

// True means a download is under way and onIconLoaded will be called for it. loadIconExternal
// answers the other way round, hence the negation. Names come from the server, so they must pass
// isFileName before they are used to look up or fetch a file.
bool MainMenuState::fetchIcon(const std::string& name) {
    World* world = World::getInstance();
    if (!safename::isFileName(name) || !world->getIconPath(name).empty()) {
        return false;
    }
    return !remote_pictures::loadIconExternal(name, guarded(&MainMenuState::onIconLoaded));
}

void MainMenuState::loadIconAndBanner() {
    _pendingIcons = 0;
    _pendingIcons += fetchIcon(_menu.bannerImage) ? 1 : 0;
    for (const auto* list : {&_menu.allTopics, &_menu.promoSubtopics, &_menu.favTopics}) {
        for (const MainMenuData::Topic& topic : *list) {
            _pendingIcons += fetchIcon(topic.icon) ? 1 : 0;
        }
    }
    // The call with null counts nothing off; it starts the build when no icon had to be fetched,
    // as no callback would come then. With two icons missing it does nothing, and the callbacks
    // take the count to 1 and then 0, which builds the menu.
    onIconLoaded(nullptr);
}

void MainMenuState::onIconLoaded(RemoteSprite* sprite) {
    if (sprite) {
        --_pendingIcons;
    }
    // _guiReady makes this a one-time step: setupGUI sets it, so later icon callbacks cannot build
    // a second menu.
    if (_pendingIcons <= 0 && !_guiReady) {
        setupGUI();
    }
}

// Follows the path one child at a time: "scroll_view/isi_scrollview" looks for scroll_view in
// `from`, then for isi_scrollview inside it. A missing step nulls `from`, which ends the loop, and
// the full path is logged. The result may be null, so callers must test it.
Widget* MainMenuState::widgetAt(engine::Node* from, const std::string& path) const {
    Widget* widget = nullptr;
    std::stringstream names(path);
    for (std::string name; from && std::getline(names, name, '/');) {
        widget = engine::ui::getChildWidgetByName(from, name);
        from = widget;
    }
    if (!widget) {
        engine::log(std::string("MainMenuState: ") + LAYOUT + " has no widget " + path);
    }
    return widget;
}

// Has to run before addPanels, which takes each subtopic's information from World. Names absent
// from this reply keep the information stored earlier.
void MainMenuState::storeMenuFacts() {
    World* world = World::getInstance();
    for (const auto& [name, info] : _menu.subTopicInfo) {
        world->_subInfo[name] = info;
    }
    for (const auto& [topic, xp] : _menu.topicXp) {
        world->addTopicXp(topic, xp);
    }
}

void MainMenuState::setupGUI() {
    storeMenuFacts();
    _guiReady = true;

    Widget* root = engine::ui::LayoutLoader::loadFile(LAYOUT);
    if (!root) {
        // Without a layout there is nothing to wait for, so the overlay is lifted directly;
        // clearing _awaitingFinish stops a late ad picture from running finishLoading.
        ILoadingScreen::finishLoading();
        _awaitingFinish = false;
        return;
    }
    addChild(root);
    if (Widget* background = widgetAt(root, "Panel_1")) {
        background->setColor(_menu.bgScreen);
        ScreenHeader::setBandColor(*this, _menu.bgScreen);
    }
    // Before prepareList, which takes the top of the list from the header's new position.
    placeHeader(*root);
    if (prepareList(*root)) {
        addBanner();
        if ((_templates = widgetAt(root, "template_content"))) {
            addPanels(*_templates);
        }
        updateScrollview(nullptr);
        _scrollView->jumpToTop();
    }
    // May tick before the carousel has pages; updateIklanView returns early then.
    schedule([this](float dt) { updateIklanView(dt); }, IKLAN_INTERVAL, "iklan");
    // The ads may all have arrived before the list was built. No further callback would come in
    // that case, and without this call the overlay would stay up.
    onLoading();
}

void MainMenuState::placeHeader(Widget& root) {
    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();
    if (Widget* header = widgetAt(&root, "Header")) {
        const float height = header->getContentSize().height;
        header->setContentSize({visible.width, height});
        // Sets the header against the top of the visible area: with origin 0, height 1280 and a
        // header of 120, y is 1160. prepareList uses that y as the upper edge of the list.
        header->setPosition(origin.x, origin.y + visible.height - height);
        const World* world = World::getInstance();
        ScreenHeader::addPlayerBadge(*header, 0.0f, world->_userNameShort,
                                     world->_loadProfilePhotos ? world->_userPhotoUrl : "");
    }
    if (Widget* logo = widgetAt(&root, "Logo")) {
        logo->setPositionX(origin.x + visible.width / 2);
    }
    if (auto* menu = dynamic_cast<engine::ui::Button*>(widgetAt(&root, "menu_button"))) {
        screen_kit::addOptionsAction(*menu, origin.x + visible.width);
    }
}

// Sizes the scroll view to the space below the header and readies its content for the panels.
// False means the scroll view or its content is missing; setupGUI then skips banner and panels but
// still finishes loading.
bool MainMenuState::prepareList(Widget& root) {
    auto* scroll = dynamic_cast<engine::ui::ScrollView*>(widgetAt(&root, "scroll_view"));
    Widget* list = widgetAt(&root, "scroll_view/isi_scrollview");
    if (!scroll || !list) {
        return false;
    }
    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();
    const Widget* header = engine::ui::getChildWidgetByName(&root, "Header");
    // Looked up without widgetAt because placeHeader has already logged a missing header. Without
    // one the list reaches the top of the visible area.
    const float top = header ? header->getPositionY() : origin.y + visible.height;

    scroll->setBounceEnabled(true);
    scroll->setInertiaScrollEnabled(true);
    scroll->setScrollBarEnabled(false);
    scroll->setLayoutType(engine::ui::Layout::Type::Vertical);
    scroll->setAnchorPoint({0.0f, 0.0f});
    scroll->setPosition(origin);
    scroll->setContentSize({visible.width, top - origin.y});
    _scrollView = scroll;

    if (auto* layout = dynamic_cast<engine::ui::Layout*>(list)) {
        layout->setLayoutType(engine::ui::Layout::Type::Vertical);
    }
    list->setAnchorPoint({0.0f, 1.0f});
    list->setPosition(0.0f, 0.0f);
    // Lets touches pass on, so a drag that begins on the content can still move the scroll view.
    list->setSwallowTouches(false);
    _scrollContent = list;
    _scrollList = list;

    if (Widget* direct = engine::ui::getChildWidgetByName(list, "main_langsung")) {
        list->removeChild(direct, true);
    }
    _iklanView = dynamic_cast<engine::ui::PageView*>(widgetAt(list, "iklan_view"));
    for (engine::Node* child : list->getChildren()) {
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            widget->setLayoutParameter(listParameter(10.0f, 0.0f));
        }
    }
    return true;
}

// Shows the promo picture fetched by loadIconAndBanner, taking the texture already in memory if
// there is one and the file otherwise. An unusable name and a picture that is not stored both end
// with an empty path and no banner.
void MainMenuState::addBanner() {
    Widget* holder = widgetAt(_scrollList, "topic_banner");
    if (!holder) {
        return;
    }
    const std::string path = safename::isFileName(_menu.bannerImage)
                                 ? World::getInstance()->getIconPath(_menu.bannerImage)
                                 : std::string();
    engine::Sprite* banner = nullptr;
    if (engine::Texture2D* cached =
            path.empty() ? nullptr : engine::TextureCache::getInstance()->getTextureForKey(path)) {
        banner = engine::Sprite::createWithTexture(cached);
    } else if (!path.empty()) {
        banner = engine::Sprite::create(path);
    }
    if (!banner) {
        // No picture: the list closes up instead of showing an empty box.
        _scrollList->removeChild(holder, true);
        return;
    }
    _bannerLink = _menu.bannerLink;
    // The holder takes the tap: its box is the banner's, and a drag still scrolls the list. A
    // banner without a link is a picture, not a button.
    if (!_bannerLink.empty()) {
        holder->setTouchEnabled(true);
        onTapEnded(*holder, [this] { onBannerClicked(); });
    }
    const engine::Size size = holder->getContentSize();
    banner->setPosition(size.width / 2, size.height / 2);
    holder->addChild(banner);
}

// Adds the panels in the order shown: promotion, invitations, reports, favourites, all topics.
// Also called on a refresh, so it must depend only on _menu, the templates and an emptied _panels.
void MainMenuState::addPanels(Widget& templates) {
    engine::Node* header = widgetAt(&templates, "bg_topic_atas");
    engine::Node* row = widgetAt(&templates, "promo_topic");
    engine::Node* info = widgetAt(&templates, "info_sub_topic");
    engine::Node* button = widgetAt(&templates, "topic_button");
    World* world = World::getInstance();

    // Each panel goes through here so that it is both in the list and in _panels; one missing from
    // _panels would survive a refresh and appear twice.
    auto add = [&](ResizeablePanel* panel, const std::string& title,
                   const engine::Color3B& colour) {
        _scrollList->addChild(panel);
        _panels.push_back(panel);
        panel->initPanel(title, header, info, "", colour);
    };
    auto subtopics = [&](const std::string& title, const std::vector<MainMenuData::Topic>& list,
                         const engine::Color3B& colour) {
        TopicPanel* panel = TopicPanel::create();
        add(panel, title, colour);
        for (std::size_t i = 0; i < list.size(); ++i) {
            panel->addSubTopic(list[i].name, world->getSubInfoData(list[i].name),
                               static_cast<int>(i), row, list[i].icon, "");
        }
        panel->updateContent(false);
    };

    subtopics(_menu.promoTitle, _menu.promoSubtopics, _menu.bgPromoTopic);
    if (!_menu.invitations.empty()) {
        InvitationPanel* panel = InvitationPanel::create();
        add(panel, "Giliranmu", _menu.bgInvitation);
        panel->addInvitations(_menu.invitations, _menu.invitationPlayerIds,
                              _menu.invitationTopicNames, row, button, true);
        panel->updateContent(false);
    }
    if (!_menu.reports.empty()) {
        ReportPanel* panel = ReportPanel::create();
        add(panel, "Hasil", _menu.bgReport);
        panel->addReports(_menu.reports, _menu.reportPlayerIds, _menu.reportTopicNames, row, button,
                          true);
        panel->updateContent(false);
    }
    // Favourites get a panel from three upwards; with one or two it is left out.
    if (_menu.favTopics.size() > 2) {
        subtopics("Topik Favorit", _menu.favTopics, _menu.bgFavoritTopic);
    }
    if (!_menu.allTopics.empty()) {
        TopicPanel* panel = TopicPanel::create();
        add(panel, "Semua Kategori", _menu.bgAllTopic);
        for (std::size_t j = 0; j < _menu.allTopics.size(); ++j) {
            panel->addTopicItem(_menu.allTopics[j].name, static_cast<int>(j),
                                _menu.allTopics[j].icon, button);
        }
        // Closes the list with a gap of 20 below, replacing the margin the panel had until now.
        panel->setLayoutParameter(listParameter(10.0f, 20.0f));
        panel->updateContent(false);
    }
}

// Counts every callback, whatever sprite it brings, so the overlay waits for ads to finish and not
// for them to succeed.
void MainMenuState::onRemoteImageLoaded(RemoteSprite*) {
    --_pendingIklan;
    onLoading();
}

// The single gate for lifting the first overlay, tried after each ad picture and at the end of
// setupGUI. Whichever of the two comes last passes it.
void MainMenuState::onLoading() {
    if (_awaitingFinish && _pendingIklan < 1 && _pendingIcons < 1 && _guiReady) {
        finishLoading();
    }
}

void MainMenuState::finishLoading() {
    ILoadingScreen::finishLoading();
    // Cleared at once so that a later onLoading cannot add the same pages again.
    _awaitingFinish = false;
    if (_iklanView) {
        const engine::Size size = _iklanView->getContentSize();
        for (const engine::RefPtr<RemoteSprite>& sprite : _iklanSprites) {
            engine::ui::Layout* page = engine::ui::Layout::create();
            page->setContentSize(size);
            // _iklanSprites holds a reference, so the sprite outlives the moment between its two
            // parents. The page then owns it as a child, which keeps the raw pointer captured for
            // the tap valid as long as the page can be tapped.
            sprite->removeFromParentAndCleanup(false);
            sprite->setVisible(true);
            sprite->setPosition(size.width / 2, size.height / 2);
            page->addChild(sprite.get());
            // The page takes the tap, so a swipe of the carousel opens nothing; a page without
            // a link takes none.
            const auto found = _iklanLinks.find(sprite.get());
            if (found != _iklanLinks.end() && !found->second.second.empty()) {
                page->setTouchEnabled(true);
                onTapEnded(*page, [this, image = sprite.get()] { onIklanClicked(image); });
            }
            _iklanView->addPage(page);
        }
    }
    // Checked last, so a waiting challenge opens over a finished menu and not under the overlay.
    if (GcmHelper::getInstance()->checkGcm()) {
        showChallengeScreen(this);
    }
}

// False for an empty link, a missing device service or a device that did not open it. The click
// handlers log an event only on true, so the statistics count links that opened.
bool MainMenuState::openLink(const std::string& link) {
    platform::Device* device = platform::services().device;
    return !link.empty() && device && device->openUrl(link);
}

void MainMenuState::onBannerClicked() {
    if (openLink(_bannerLink)) {
        AdHelper::getInstance()->logEvent("MainMenu Screen", "Promo Banner Clicked", _bannerLink);
    }
}

void MainMenuState::onIklanClicked(const RemoteSprite* sender) {
    const auto found = _iklanLinks.find(sender);
    if (found == _iklanLinks.end()) {
        return;
    }
    const auto& [position, link] = found->second;
    if (openLink(link)) {
        AdHelper::getInstance()->logEvent("MainMenu Screen",
                                          "banner-" + std::to_string(position) + " clicked", link);
    }
}

// Moves the carousel one page on and wraps round: with three pages, index 2 gives 3, which is out
// of range, so it returns to 0.
void MainMenuState::updateIklanView(float) {
    if (!_iklanView || _iklanView->getPageCount() == 0) {
        return;
    }
    const std::size_t next = _iklanView->getCurrentPageIndex() + 1;
    _iklanView->scrollToPage(next < _iklanView->getPageCount() ? next : 0);
}
