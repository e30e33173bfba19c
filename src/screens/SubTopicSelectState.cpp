/*
 * Shows the page of the current topic in two steps, since its banner may have to be downloaded
 * first. init posts for the page; onGetSubTopics keeps the raw reply and either goes straight on
 * or waits for the picture, and onBannerLoaded then lets setupGUI build everything. setupGUI
 * parses the stored reply again, so only that text passes between the steps. _bannerReady opens
 * the way to the build and _built closes it. A bad reply still leads to a page, without banner and
 * subtopics.
 */
#include "screens/SubTopicSelectState.h"

#include "core/LUrlParser.h"
#include "core/Tools.h"
#include "core/World.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "platform/Services.h"
#include "platform/device/Device.h"
#include "screens/ScreenKit.h"
#include "services/AdHelper.h"
#include "services/HttpHelper.h"
#include "ui/RemotePictures.h"
#include "ui/RemoteSprite.h"
#include "ui/ScreenHeader.h"
#include "ui/TopicPanel.h"
#include "ui/TouchableSprite.h"

#include <rapidjson/document.h>

using engine::ui::Widget;

namespace {

// An http or https link with a host: the only links the banner hands to the browser.
bool isWebLink(const std::string& link) {
    LUrlParser::clParseURL url = LUrlParser::clParseURL::ParseURL(link);
    if (url.errorCode == LUrlParser::URL_UNEXPECTED_END) {
        // A bare "http://host" has no path part; it is a web link all the same.
        url = LUrlParser::clParseURL::ParseURL(link + "/");
    }
    return url.IsValid() && (url.scheme == "http" || url.scheme == "https") && !url.host.empty();
}

// Margins run left, top, right, bottom. With (10, 0) for the banner and (10, 10) for the panel,
// the gap between them comes from the panel's top margin alone.
engine::ui::LinearLayoutParameter* listParameter(float top, float bottom) {
    auto* parameter = engine::ui::LinearLayoutParameter::create();
    parameter->setGravity(engine::ui::LinearLayoutParameter::Gravity::CenterHorizontal);
    parameter->setMargin({0.0f, top, 0.0f, bottom});
    return parameter;
}

} // namespace

bool SubTopicSelectState::init() {
    if (!Layer::init()) {
        return false;
    }
    startLoading(this);

    World* world = World::getInstance();
    // A copy, because replaceAll changes the string it is given, while World's topic name must
    // keep its spaces for the log and the events: "World Cup" goes into the path as "World_Cup".
    std::string topic = world->_topicName;
    Tools::getInstance()->replaceAll(topic, " ", "_");
    const std::string path = "/api/player/" + HttpHelper::pathValue(world->_userId) +
                             "/subtopics/" + HttpHelper::pathValue(topic);
    // The screen is the owner of the request, so the bare this in the callback is not used after
    // the screen has gone.
    screen_kit::post(this, path, [this](const std::string& body) { onGetSubTopics(body); });

    initScrollViewListener();
    initChallengeScreenParent();

    screen_kit::onBackKey(*this, [] { navigation::pop(); });
    // One step above LOADING_Z_ORDER, so that the overlay does not cover the button while the page
    // loads.
    ScreenHeader::addLoadingBack(*this, LOADING_Z_ORDER + 1, [] { navigation::pop(); });
    return true;
}

bool SubTopicSelectState::parseSubTopics(const std::string& body, TopicPage& page) {
    rapidjson::Document doc;
    // rapidjson's operator[] expects the member to exist, so doc["topics"] may be read only after
    // readAnswer has required it.
    if (!HttpHelper::readAnswer(body, doc, {"topics"})) {
        return false;
    }
    const rapidjson::Value& topics = doc["topics"];
    page.banner = engine::json::text(topics, {"banner"});
    page.name = engine::json::text(topics, {"name"});
    page.icon = engine::json::text(topics, {"icon"});
    page.bgScreenColor = engine::json::text(topics, {"bgScreenColor"});
    page.bgPanelColor = engine::json::text(topics, {"bgPanelColor"});
    page.link = engine::json::text(topics, {"link"});
    // Tags that are not strings are skipped: ["a", 5, "b"] gives two subtopics, which setupGUI
    // numbers 0 and 1.
    if (const rapidjson::Value* tags = engine::json::member(topics, "tags");
        tags && tags->IsArray()) {
        for (const rapidjson::Value& tag : tags->GetArray()) {
            if (tag.IsString()) {
                page.tags.emplace_back(tag.GetString(), tag.GetStringLength());
            }
        }
    }
    return topics.IsObject();
}

void SubTopicSelectState::onGetSubTopics(const std::string& body) {
    _subTopicData = body;
    TopicPage page;
    if (!parseSubTopics(body, page)) {
        engine::logError("subtopics: no page for the topic \"" + World::getInstance()->_topicName +
                         "\"; showing it without banner and subtopics");
    }
    World* world = World::getInstance();
    // Three outcomes: there is no banner or World already has its file, so build now;
    // loadIconExternal returns true, so there is nothing to wait for either; or a download runs
    // and its callback goes on.
    if (page.banner.empty() || !world->getIconPath(page.banner).empty()) {
        _bannerReady = true;
        onBannerLoaded(nullptr);
    } else if (remote_pictures::loadIconExternal(
                   page.banner, [this, alive = std::weak_ptr<int>(_lifeline)](RemoteSprite* image) {
                       // The token is tested before any member is touched, since the download may
                       // end after the screen and its _lifeline are gone.
                       if (alive.lock()) {
                           onBannerLoaded(image);
                       }
                   })) {
        _bannerReady = true;
        onBannerLoaded(nullptr);
    }
    logPageView();
}

void SubTopicSelectState::onBannerLoaded(RemoteSprite* image) {
    // A picture marks the banner as ready by itself; the callers that pass null on purpose set
    // _bannerReady first. The _built test keeps a later call from adding a second page.
    if (image) {
        _bannerReady = true;
    }
    if (_bannerReady && !_built) {
        setupGUI();
    }
}

void SubTopicSelectState::setupGUI() {
    // Set before the layout is loaded, so a layout that fails to load is not tried again. That
    // early exit calls finishLoading too, or the page would stay in its loading state.
    _built = true;
    ScreenHeader::dropLoadingBack(*this);
    engine::Director* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();

    Widget* root = engine::ui::LayoutLoader::loadFile(LAYOUT);
    if (!root) {
        finishLoading();
        return;
    }
    root->setName("rootLayout");
    root->setContentSize(visible);
    root->setPosition(origin);
    addChild(root);

    if (Widget* header = screen_kit::lookUp(root, LAYOUT, "Header")) {
        header->setContentSize({visible.width, header->getContentSize().height});
        header->setPositionX(origin.x + (visible.width - header->getContentSize().width) / 2);
        if (Widget* logo = screen_kit::lookUp(header, LAYOUT, "Header/Logo")) {
            logo->setPositionX(header->getContentSize().width / 2);
        }
        ScreenHeader::addBackButton(*header, 0.0f, [] { navigation::pop(); });
        if (auto* menu = dynamic_cast<engine::ui::Button*>(
                screen_kit::lookUp(header, LAYOUT, "Header/menu_button"))) {
            screen_kit::addOptionsAction(*menu, header->getContentSize().width);
        }
    }
    _scrollView =
        dynamic_cast<engine::ui::ScrollView*>(screen_kit::lookUp(root, LAYOUT, "scrollview"));
    if (_scrollView) {
        _scrollContent = screen_kit::stackList(*_scrollView, LAYOUT);
    }
    // _scrollContent may be null here: lookUp accepts a null root and returns null, so each later
    // use of bannerHolder tests it.
    Widget* bannerHolder =
        screen_kit::lookUp(_scrollContent, LAYOUT, "scrollview/isi_scrollview/gbr_sub");
    if (bannerHolder) {
        bannerHolder->setLayoutParameter(listParameter(10.0f, 0.0f));
    }

    TopicPage page;
    // The result is dropped on purpose: onGetSubTopics has already logged a bad reply, and the
    // defaults serve as an empty page.
    static_cast<void>(parseSubTopics(_subTopicData, page));
    if (Widget* background = screen_kit::lookUp(root, LAYOUT, "Panel_1")) {
        background->setColor(Tools::getInstance()->stringToRGB(page.bgScreenColor));
        ScreenHeader::setBandColor(*this, background->getColor());
    }
    _bannerLink = page.link;

    const std::string bannerPath = World::getInstance()->getIconPath(page.banner);
    if (!bannerPath.empty() && bannerHolder) {
        TouchableSprite* banner = TouchableSprite::create();
        // A texture already in the cache is reused before the file is read. If the file fails as
        // well, the sprite is still added, without a picture.
        if (engine::Texture2D* cached =
                engine::TextureCache::getInstance()->getTextureForKey(bannerPath)) {
            banner->setTexture(cached);
        } else if (!banner->setTexture(bannerPath)) {
            engine::logError("subtopics: cannot load the banner " + bannerPath);
        }
        banner->setName("banner");
        banner->setPosition(bannerHolder->getContentSize().width / 2,
                            bannerHolder->getContentSize().height / 2);
        // A banner without a link is a picture, not a button.
        if (!_bannerLink.empty()) {
            banner->addEvents([this](engine::Node* sender, engine::Touch* touch) {
                onBannerClicked(sender, touch);
            });
        }
        bannerHolder->addChild(banner);
    } else if (bannerHolder) {
        // No banner: its holder would only leave a gap above the subtopics.
        bannerHolder->removeFromParentAndCleanup(true);
    }

    Widget* templates = screen_kit::lookUp(root, LAYOUT, "template");
    Widget* infoTemplate = screen_kit::lookUp(templates, LAYOUT, "template/info_panel");
    Widget* itemTemplate = screen_kit::lookUp(templates, LAYOUT, "template/sub_topic_button");
    TopicPanel* panel = TopicPanel::create();
    // The two pointers are tested before initNoHeader runs, and the panel joins the list only once
    // it has been set up.
    if (_scrollContent && templates &&
        panel->initNoHeader(templates, infoTemplate, page.icon, page.bgPanelColor)) {
        _scrollContent->addChild(panel);
        World* world = World::getInstance();
        // The index keeps the rows in the reply's order. The last argument, where the player page
        // passes XP, stays empty.
        for (std::size_t i = 0; i < page.tags.size(); ++i) {
            panel->addSubTopic(page.tags[i], world->getSubInfoData(page.tags[i]),
                               static_cast<int>(i), itemTemplate, page.icon, "");
        }
        panel->setLayoutParameter(listParameter(10.0f, 10.0f));
        panel->updateContent(false);
    }
    updateScrollview(nullptr);

    finishLoading();
    logPageView();
}

void SubTopicSelectState::onBannerClicked(engine::Node*, engine::Touch*) {
    if (_bannerLink.empty()) {
        return;
    }
    if (!isWebLink(_bannerLink)) {
        engine::logError("subtopics: the banner link is not an http or https link; not opened");
        return;
    }
    platform::Device* device = platform::services().device;
    // The event counts opened links: without a device, or when openUrl returns false, nothing is
    // logged.
    if (device && device->openUrl(_bannerLink)) {
        const std::string& topic = World::getInstance()->_topicName;
        AdHelper::getInstance()->logEvent(topic, "Banner Clicked", _bannerLink);
    }
}

void SubTopicSelectState::logPageView() const {
    const std::string& topic = World::getInstance()->_topicName;
    AdHelper::getInstance()->logEvent(topic, "Page View", topic);
}
