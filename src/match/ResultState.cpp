/*
 * Collects the figures of a finished match in World and draws them once. For a match just played,
 * init calls setupGUI at once. A stored result first goes through the server's reply, a Graph
 * request for the opponent and a picture download; a step of this chain that cannot go on calls
 * setupGUI with what is known, while an unreadable result leads back to the main menu. _built
 * keeps the layout from being built twice, and _leaving lets one change of screen start and
 * ignores later ones.
 */
#include "match/ResultState.h"

#include "core/SoundHelper.h"
#include "core/Tools.h"
#include "core/World.h"
#include "engine/2d/ClippingNode.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Log.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "screens/ScreenKit.h"
#include "services/AdHelper.h"
#include "services/FacebookHelper.h"
#include "services/HttpHelper.h"
#include "ui/LevelBar.h"
#include "ui/RemoteSprite.h"
#include "ui/ScreenHeader.h"

using engine::ui::TextBMFont;
using engine::ui::Widget;

namespace {

World* world() {
    return World::getInstance();
}

Widget* lookUp(Widget* parent, const char* name) {
    return screen_kit::lookUp(parent, ResultState::LAYOUT, name);
}

void setText(Widget* parent, const char* name, const std::string& text) {
    if (auto* label = dynamic_cast<TextBMFont*>(lookUp(parent, name))) {
        label->setString(text);
    }
}

// The figure is read as text and then converted. The value starts at 0, so it is defined even if
// the conversion leaves it alone.
int number(const rapidjson::Value& doc, const char* key) {
    int value = 0;
    Tools::getInstance()->String2Int(engine::json::text(doc, {key}), value);
    return value;
}

// A round photo from the texture cache in a holder of the layout.
void addPhoto(Widget* holder, const std::string& url) {
    if (!holder || url.empty()) {
        return;
    }
    engine::Sprite* stencil = engine::Sprite::createWithSpriteFrameName("sample_ingame.png");
    // Scaled to 86 units wide whatever the size of the frame: one 172 wide gets the scale 0.5. The
    // width check avoids a division by zero.
    if (stencil && stencil->getContentSize().width > 0.0f) {
        stencil->setScale(86.0f / stencil->getContentSize().width);
    }
    engine::ClippingNode* clip = engine::ClippingNode::create(stencil);
    clip->setAlphaThreshold(0.05f);
    const engine::Size size = holder->getContentSize();
    clip->setPosition(size.width * 0.5f, size.height * 0.5f);
    engine::Sprite* picture = engine::Sprite::createWithTexture(
        engine::TextureCache::getInstance()->getTextureForKey(url));
    if (picture->getContentSize().width > 0.0f) {
        picture->setScale(86.0f / picture->getContentSize().width);
    }
    clip->addChild(picture);
    holder->addChild(clip);
}

} // namespace

ResultState::~ResultState() {
    // The id is 0 or more while a Graph request is open. Its callback refers to this screen, so it
    // is removed before the screen goes.
    if (_pictureRequest >= 0) {
        FacebookHelper::getInstance()->deleteRequestCallback(_pictureRequest);
    }
}

bool ResultState::init() {
    if (!Layer::init()) {
        return false;
    }
    // Must come before this screen's own Graph request, whose callback would otherwise be cleared
    // too.
    FacebookHelper::getInstance()->clearRequestCallbacks();
    SoundHelper* sound = SoundHelper::getInstance();
    sound->preloadSfx(WIN_SOUND);
    sound->preloadBgm(MUSIC);
    startLoading(this);

    World* w = world();
    // Kept in a member because the flag in World is cleared at the end of init, and setupGUI may
    // run long after that.
    _storedResult = w->_showSavedResult;
    if (_storedResult) {
        // The reply puts the asking player on side "a", so World has to agree. On its own this
        // could look like an open challenge in setupGUI, which therefore tests _storedResult as
        // well.
        w->_isSideA = true;
        screen_kit::post(this,
                         "/api/loadresultdata/player/" + HttpHelper::pathValue(w->_userId) + "/" +
                             HttpHelper::pathValue(w->_gameId),
                         [this](const std::string& body) { onLoadResultData(body); });
    } else {
        setupGUI();
    }

    screen_kit::onBackKey(*this, [this] { onBackPressed(); });
    w->_showSavedResult = false;
    initChallengeScreenParent();
    return true;
}

void ResultState::onEnter() {
    Layer::onEnter();
    SoundHelper::getInstance()->playBgm(MUSIC, true);
    world()->_mainMenuData.clear();
}

// The server keeps totals; a stored result is turned back into points so that both ways in
// show the same lines. Side "a" of the reply is the asking player.
void ResultState::onLoadResultData(const std::string& response) {
    rapidjson::Document doc;
    if (!HttpHelper::readAnswer(response, doc)) {
        backToMainMenu();
        return;
    }
    World* w = world();
    w->setPangkat(engine::json::text(doc, {"player_a_pangkat"}),
                  engine::json::text(doc, {"player_b_pangkat"}));
    // Takes off the bonuses that setupGUI adds again. With an end bonus of 20 and a win bonus of
    // 40, totals of 200 and 120 become 180 and 100, and the winner's 180 becomes 140; the screen
    // then shows 140 + 20 + 40 = 200.
    int a = number(doc, "player_a_score") - w->_endBonus;
    int b = number(doc, "player_b_score") - w->_endBonus;
    if (b < a) {
        a -= w->_winBonus;
    } else if (a < b) {
        b -= w->_winBonus;
    } else {
        // Equal totals mean that each side got half the win bonus: with the same bonuses, 140
        // becomes 120 and then 100.
        a = static_cast<int>(static_cast<float>(a) - static_cast<float>(w->_winBonus) * 0.5f);
        b = a;
    }
    w->_playerPoints = a;
    w->_opponentPoints = b;
    w->_headToHeadScore = engine::json::text(doc, {"head2head_score"});
    w->_totalXp = number(doc, "total_xp_a");
    w->_opponentId = engine::json::text(doc, {"player_b_id"});
    w->_opponentPhotoUrl.clear();
    // The name of the opponent before (another match's) is never shown with this one.
    w->_opponentName.clear();
    w->_opponentNameShort.clear();
    // Without an id there is nobody to ask Graph about, so the screen is built without a name or
    // photo.
    if (w->_opponentId.empty()) {
        setupGUI();
        return;
    }
    _pictureRequest = FacebookHelper::getInstance()->apiGet(
        "/" + w->_opponentId, {{"fields", "first_name,last_name,picture.width(86).height(86)"}},
        _lifeline.guard([this](int code, const std::string& text) {
            // Reset first: the request is over, and the destructor must not remove a callback by
            // an id no longer in use.
            _pictureRequest = -1;
            onOpponentPictureRead(code, text);
        }));
    // A negative id is taken as no request under way, so no reply is waited for.
    if (_pictureRequest < 0) {
        setupGUI();
    }
}

// A code other than 0 counts as a failed request. The name and the picture are read separately, so
// a reply without a picture can still give the name.
void ResultState::onOpponentPictureRead(int code, const std::string& response) {
    rapidjson::Document doc;
    if (code == 0) {
        engine::json::parse(doc, response, "Graph opponent reply");
    }
    World* w = world();
    const std::string first = code == 0 ? engine::json::text(doc, {"first_name"}) : "";
    if (!first.empty()) {
        w->_opponentName = first;
        w->_opponentNameShort = w->shortenUserName(first, engine::json::text(doc, {"last_name"}));
    }
    const rapidjson::Value* url =
        code == 0 ? engine::json::stringAt(doc, {"picture", "data", "url"}) : nullptr;
    if (!url) {
        setupGUI();
        return;
    }
    std::string address = url->GetString();
    Tools::getInstance()->replaceAll(address, "https", "http");
    // Stored in the same form the loader gets, because addPhoto later uses this string as the key
    // into the texture cache.
    w->_opponentPhotoUrl = address;
    // The download only brings the picture into the texture cache, where setupGUI finds it.
    RemoteSprite* loader = RemoteSprite::createWithURL(
        address, "", false, _lifeline.guard([this](RemoteSprite*) { setupGUI(); }), 0, true, false,
        nullptr, "");
    // If the callback already ran while the loader was being created, the screen is built and the
    // loader is no longer needed.
    if (loader && !_built) {
        loader->setVisible(false);
        addChild(loader);
    }
}

void ResultState::setupGUI() {
    if (_built) {
        return;
    }
    _built = true;
    World* w = world();
    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 o = director->getVisibleOrigin();
    const engine::Size v = director->getVisibleSize();

    const int mine = w->_playerPoints;
    const int theirs = w->_opponentPoints;
    // Side "a" of a match that is not realtime plays first. This is tested before the points are
    // compared, so that a missing opponent score is not announced as a win.
    const bool challenger = w->_isSideA && !w->_isRealtime && !_storedResult;
    std::string headline;
    int winBonus = 0;
    if (challenger) {
        headline = "Kamu Menantang";
    } else if (mine == theirs) {
        headline = "Seri";
        // A draw gives half the win bonus, cut to whole points: 25 gives 12.
        winBonus = static_cast<int>(static_cast<float>(w->_winBonus) * 0.5f);
    } else if (theirs > mine) {
        headline = "Kamu Kalah";
    } else {
        SoundHelper::getInstance()->playSfx(WIN_SOUND, false);
        headline = "Kamu Menang";
        winBonus = w->_winBonus;
    }

    Widget* root = engine::ui::LayoutLoader::loadFile(LAYOUT);
    // The loading state has to end even without a layout. _built stays set, so a later call does
    // not try again.
    if (!root) {
        finishLoading();
        return;
    }
    addChild(root);
    if (auto* background = dynamic_cast<engine::ui::Layout*>(root)) {
        ScreenHeader::setBandColor(*this, background->getBackGroundColor());
    }
    if (Widget* header = lookUp(root, "Header")) {
        header->setContentSize({v.width, header->getContentSize().height});
        // The header was just stretched to the visible width, so the second term comes to 0 and
        // the header sits at the visible origin.
        header->setPositionX(o.x + (v.width - header->getContentSize().width) * 0.5f);
        if (Widget* logo = lookUp(header, "Logo")) {
            logo->setPositionX(header->getContentSize().width * 0.5f);
        }
        ScreenHeader::addBackButton(*header, 0.0f, [this] { onBackPressed(); });
        if (auto* menu = dynamic_cast<engine::ui::Button*>(lookUp(header, "menu_button"))) {
            ScreenHeader::styleOptionsButton(*menu, header->getContentSize().width);
            menu->addTouchEventListener([this](Widget* sender, Widget::TouchEventType type) {
                onMenuButtonClicked(sender, type);
            });
        }
    }
    Widget* panel = lookUp(root, "score_panel");
    // Containers that do not swallow touches let them pass on to the listeners beneath.
    for (const char* name : {"scroll_content", "score_panel", "bg_score"}) {
        if (Widget* widget = lookUp(root, name)) {
            widget->setSwallowTouches(false);
        }
    }
    setText(panel, "label_menang", headline);
    setText(panel, "nama_0", w->_userNameShort);
    setText(panel, "nama_1", w->_opponentNameShort);
    setText(panel, "pangkat_0", w->_userPangkat);
    setText(panel, "pangkat_1", w->_opponentPangkat);
    setText(panel, "poin_value1", std::to_string(mine));
    // The other player has not played yet: the bonuses and the total are not known.
    const char* unknown = "-";
    setText(panel, "bonus_akhir_value1", challenger ? unknown : std::to_string(w->_endBonus));
    setText(panel, "bonus_menang_value1", challenger ? unknown : std::to_string(winBonus));
    // The three lines above add up to this one: 100 points, an end bonus of 20 and a win bonus of
    // 40 show 160.
    setText(panel, "total_value1",
            challenger ? unknown : std::to_string(mine + w->_endBonus + winBonus));

    // "a-b": the player's own count always on the left; a text without "-" counts as none.
    std::vector<std::string> counts = Tools::getInstance()->split(w->_headToHeadScore, '-');
    if (counts.size() < 2) {
        counts = {"0", "0"};
    }
    // Picks which count goes left: of "3-2", side "a" sees 3 and 2, the other side 2 and 3. An
    // empty count is shown as 0.
    const bool sideA = w->getPlayerSide() == "a";
    Widget* record = lookUp(panel, "bg_merah");
    setText(record, "score_akhir_1", counts[sideA ? 0 : 1].empty() ? "0" : counts[sideA ? 0 : 1]);
    setText(record, "score_akhir_2", counts[sideA ? 1 : 0].empty() ? "0" : counts[sideA ? 1 : 0]);

    // The layout's own widget marks the place of the ring and is hidden once the ring stands
    // there. With no experience points, or if the ring cannot be set up, it stays visible. The
    // test for more than 0 also keeps the cast to unsigned in range.
    if (Widget* level = lookUp(panel, "Level"); level && w->_totalXp > 0) {
        LevelBar* ring = LevelBar::create();
        if (ring && ring->initLevelBar(static_cast<unsigned>(w->_totalXp), level)) {
            ring->setPosition(level->getPosition());
            panel->addChild(ring);
            level->setVisible(false);
        }
    }
    addPhoto(lookUp(panel, "foto"), w->_userPhotoUrl);
    addPhoto(lookUp(panel, "foto_2"), w->_opponentPhotoUrl);
    if (Widget* again = lookUp(panel, "tantang_lagi_button")) {
        again->addTouchEventListener([this](Widget* sender, Widget::TouchEventType type) {
            onTantangLagiButtonClicked(sender, type);
        });
    }
    finishLoading();
}

void ResultState::onTantangLagiButtonClicked(Widget*, Widget::TouchEventType type) {
    // Acts when the touch ends, and just once: a second tap during the change of screen finds
    // _leaving set.
    if (type != Widget::TouchEventType::Ended || _leaving) {
        return;
    }
    _leaving = true;
    // Set before the change of screen, so that the matchup screen finds the mode in World.
    world()->_gameMode = 3;
    navigation::replace(navigation::Route::Matchup);
}

void ResultState::onMenuButtonClicked(Widget*, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::Ended) {
        return;
    }
    // Leaves _leaving alone, so the back and challenge buttons still work afterwards.
    screen_kit::openOptions();
}

void ResultState::onBackPressed() {
    // Checked here as well as in backToMainMenu, since the ad comes before that call and would
    // otherwise show again on a second press.
    if (_leaving) {
        return;
    }
    AdHelper::getInstance()->showFullAdmob();
    backToMainMenu();
}

void ResultState::backToMainMenu() {
    if (_leaving) {
        return;
    }
    _leaving = true;
    navigation::replace(navigation::Route::MainMenu);
}
