/*
 * Builds a ranking row in two stages. initItem stores the arguments, keeps the template and asks
 * Facebook for the player's data; the reply and a timer then race, and the first to come leads to
 * finish, which builds the children and tells the owner. The builders look their template children
 * up by name and skip a part whose child is missing, so an incomplete template still gives a row.
 * The fetched data stays in the row and describes the opponent when the challenge button is
 * pressed.
 */
#include "ui/RankItem.h"

#include "core/World.h"
#include "engine/base/Create.h"
#include "engine/base/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "services/FacebookHelper.h"
#include "ui/RemotePictures.h"

using engine::ui::Widget;

namespace {

constexpr const char* FONT = "Brenvia_fin/centrale_bold.fnt";
constexpr const char* DATA_TIMER = "rank_item_data_timeout";
// Room kept between the texts and the score box.
constexpr float TEXT_GAP = 8.0f;

void copyLook(engine::Node& to, const engine::Node& from) {
    to.setPosition(from.getPosition());
    to.setScaleX(from.getScaleX());
    to.setScaleY(from.getScaleY());
    to.setColor(from.getColor());
}

// The template label's font, else the bold one.
std::string fontOf(const Widget* look) {
    // The cast gives null both for a null widget and for one that is not a bitmap-font text, so
    // either falls back to FONT.
    const auto* text = dynamic_cast<const engine::ui::TextBMFont*>(look);
    return text && !text->getFntFile().empty() ? text->getFntFile() : FONT;
}

// A missing key reads as an empty string, which lets the row be built from an empty map after a
// timeout.
std::string entry(const std::map<std::string, std::string>& data, const char* key) {
    const auto found = data.find(key);
    return found == data.end() ? "" : found->second;
}

} // namespace

RankItem* RankItem::create() {
    return engine::createInstance<RankItem>();
}

RankItem::~RankItem() {
    FacebookHelper::getInstance()->deleteRequestCallback(_fbRequestKey);
}

bool RankItem::initItem(Widget* rowTemplate, const std::string& id, const std::string& score,
                        int rank, ReadyCallback onReady) {
    if (!rowTemplate) {
        return false;
    }
    _playerId = id;
    _score = score;
    _rank = rank;
    // Held by the row because the children are copied from it only when the data or the timeout
    // arrives, possibly seconds after this call.
    _template.reset(rowTemplate);
    _onReady = std::move(onReady);
    // The size is set now, so a parent layout can reserve the row's place while it is still empty.
    setContentSize(rowTemplate->getContentSize());
    auto* parameter = engine::ui::LinearLayoutParameter::create();
    parameter->setGravity(engine::ui::LinearLayoutParameter::Gravity::CenterHorizontal);
    parameter->setMargin({0.0f, 10.0f, 0.0f, 5.0f});
    setLayoutParameter(parameter);

    if (id == "a" || id == "b") {
        // On this path finish runs inside initItem, so onReady is called before initItem returns.
        finish();
        return true;
    }
    // The row lives in the screen's tree; its destructor drops this callback.
    _fbRequestKey = FacebookHelper::getInstance()->getFBData(
        id, PHOTO_SIZE, PHOTO_SIZE,
        [this](const std::map<std::string, std::string>& data) { onFbDataLoaded(data); });
    scheduleOnce(
        [this](float) {
            // Dropping the callback first keeps a late reply from reaching a row already built
            // without data. The key goes back to -1, the value it has when no request is waiting.
            FacebookHelper::getInstance()->deleteRequestCallback(_fbRequestKey);
            _fbRequestKey = -1;
            finish();
        },
        DATA_TIMEOUT, DATA_TIMER);
    return true;
}

void RankItem::onFbDataLoaded(const std::map<std::string, std::string>& data) {
    _fbRequestKey = -1;
    // The reply won the race, so the timer must not fire any more.
    unschedule(DATA_TIMER);
    _fbData = data;
    finish();
}

void RankItem::finish() {
    if (_ready) {
        return;
    }
    // Set before the callback runs, so that isReady() is already true inside onReady and a nested
    // call to finish returns at once.
    _ready = true;
    setupGUI(_score, _rank);
    if (_onReady) {
        _onReady();
    }
}

void RankItem::setupGUI(const std::string& score, int rank) {
    // The rank is centred on its position, while name and location start at theirs and grow to the
    // right; fitTexts relies on that left anchor when it measures the free room.
    addLabel("nomor", std::to_string(rank), {0.5f, 0.5f});
    addLabel("name", entry(_fbData, "name"), {0.0f, 0.0f});
    addLabel("lokasi", entry(_fbData, "location"), {0.0f, 0.0f});
    addScoreBox(score);
    if (_playerId != World::getInstance()->_userId) {
        addChallengeButton();
    }
    addPhoto();
    addDivider();
    // Has to come last: it finds the score box and the two labels by name among the children added
    // above.
    fitTexts();
}

Widget* RankItem::templateChild(const char* name) const {
    Widget* child = engine::ui::getChildWidgetByName(_template.get(), name);
    if (!child) {
        engine::logError(std::string("rank row: template \"") + _template->getName() +
                         "\" has no child \"" + name + "\"");
    }
    return child;
}

void RankItem::addLabel(const char* name, const std::string& text, const engine::Vec2& anchor) {
    Widget* look = templateChild(name);
    auto* label = look ? engine::ui::TextBMFont::create(text, fontOf(look)) : nullptr;
    if (!label) {
        return;
    }
    label->setName(name);
    copyLook(*label, *look);
    // copyLook leaves the anchor alone, so it is set here from the caller's choice.
    label->setAnchorPoint(anchor);
    addChild(label);
}

void RankItem::addScoreBox(const std::string& score) {
    Widget* look = templateChild("score_box");
    auto* box =
        look ? engine::ui::ImageView::create("bulet_kecil.png", engine::ui::ImageSource::Frame)
             : nullptr;
    if (!box) {
        return;
    }
    box->setName("score_box");
    box->setScale9Enabled(true);
    // With nine-slice scaling on, the frame is stretched to the template's size instead of keeping
    // its own.
    box->setContentSize(look->getContentSize());
    copyLook(*box, *look);
    addChild(box);
    // The score is a child of the box in the template as well, so its position is relative to the
    // box and can be copied unchanged.
    Widget* scoreLook = engine::ui::getChildWidgetByName(look, "score");
    if (auto* label =
            scoreLook ? engine::ui::TextBMFont::create(score, fontOf(scoreLook)) : nullptr) {
        label->setName("score");
        copyLook(*label, *scoreLook);
        box->addChild(label);
    }
}

void RankItem::addChallengeButton() {
    Widget* look = templateChild("ajak_bg");
    auto* button = look ? engine::ui::Button::create("kotak.png", "kotak.png", "kotak.png",
                                                     engine::ui::ImageSource::Frame)
                        : nullptr;
    if (!button) {
        return;
    }
    button->setName("ajak_bg");
    button->setScale9Enabled(true);
    button->setClippingEnabled(true);
    button->setContentSize(look->getContentSize());
    copyLook(*button, *look);
    button->addTouchEventListener(
        [this](Widget* sender, Widget::TouchEventType type) { onTantangClicked(sender, type); });
    addChild(button);

    Widget* labelLook = templateChild("ajak_label");
    std::string text;
    if (auto* templateLabel = dynamic_cast<engine::ui::TextBMFont*>(labelLook)) {
        text = templateLabel->getString();
    }
    auto* label = labelLook ? engine::ui::TextBMFont::create(text, fontOf(labelLook)) : nullptr;
    if (!label) {
        return;
    }
    // The label sits in the button, which clips it; its place is the template's, seen from the
    // button's bottom-left corner.
    label->setName("ajak_label");
    copyLook(*label, *labelLook);
    // With the button at (200, 40), anchor (0.5, 0.5) and size 80 x 30, the corner is (160, 25); a
    // template label at (200, 42) then lands at (40, 17) inside the button.
    const engine::Size size = look->getContentSize();
    const engine::Vec2 corner =
        look->getPosition() -
        engine::Vec2(look->getAnchorPoint().x * size.width, look->getAnchorPoint().y * size.height);
    label->setPosition(labelLook->getPosition() - corner);
    button->addChild(label);
}

void RankItem::addPhoto() {
    const std::string picture = entry(_fbData, "picture");
    Widget* look = templateChild("foto");
    // There is no picture for the test players or after a timeout; such a row simply has no photo.
    if (picture.empty() || !look) {
        return;
    }
    engine::Node* photo = remote_pictures::loadProfilePicture(picture, FacebookHelper::SMALL, true);
    photo->setName("foto");
    photo->setPosition(look->getPosition());
    // The template's scale goes on the outer node, where it multiplies the scaling that the photo
    // applies to its inner sprites.
    photo->setScaleX(look->getScaleX());
    photo->setScaleY(look->getScaleY());
    addChild(photo);
}

void RankItem::addDivider() {
    Widget* look = templateChild("pembagi");
    auto* divider =
        look ? engine::ui::ImageView::create("pembagi.png", engine::ui::ImageSource::Frame)
             : nullptr;
    if (!divider) {
        return;
    }
    divider->setName("pembagi");
    divider->setPosition(look->getPosition());
    divider->setScaleX(look->getScaleX());
    divider->setScaleY(look->getScaleY());
    addChild(divider);
}

void RankItem::fitTexts() {
    Widget* box = engine::ui::getChildWidgetByName(this, "score_box");
    if (!box) {
        return;
    }
    // The left edge of the score box less the gap. A box at x 300 with anchor 0.5, width 80 and
    // scale 1 starts at 260, so texts must end by 252.
    const float right = box->getPosition().x -
                        box->getAnchorPoint().x * box->getContentSize().width * box->getScaleX() -
                        TEXT_GAP;
    for (const char* name : {"name", "lokasi"}) {
        Widget* label = engine::ui::getChildWidgetByName(this, name);
        if (!label) {
            continue;
        }
        const float room = right - label->getPosition().x;
        const float width = label->getContentSize().width * label->getScaleX();
        // A name starting at x 100 then has 152 of room; if it is 190 wide, both scales are
        // multiplied by 0.8, which keeps the letters' proportions. A label that starts at or
        // beyond the limit is left alone, since its factor would be zero or negative.
        if (width > room && room > 0.0f) {
            const float shrink = room / width;
            label->setScaleX(label->getScaleX() * shrink);
            label->setScaleY(label->getScaleY() * shrink);
        }
    }
}

void RankItem::onTantangClicked(Widget*, Widget::TouchEventType type) {
    // The listener is called for the other phases of a touch too; acting only on Ended makes one
    // press start one challenge.
    if (type != Widget::TouchEventType::Ended) {
        return;
    }
    World* world = World::getInstance();
    // The opponent is written to the shared World before the screen is replaced, so the values are
    // in place when the next one starts. Name and location are empty if the row was built without
    // Facebook data.
    world->_gameMode = 3;
    world->_opponentId = _playerId;
    world->_opponentNameShort = entry(_fbData, "name");
    world->_opponentLocation = entry(_fbData, "location");
    navigation::replace(navigation::Route::Matchup);
}
