/*
 * Builds a widget tree from a JSON layout description. The text is parsed, the top object is
 * checked, its atlases are loaded, and then the root widget and its children are built
 * recursively, depth first. A table maps each type name to a factory, its extra members and a
 * reader; the common members are applied before that reader runs. The readers share one error
 * slot, and any failure abandons the whole tree, so the caller gets either a complete widget or
 * null with a single logged line that names the source and the JSON path.
 */
#include "engine/ui/LayoutLoader.h"

#include "engine/base/JsonRead.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/texture/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutJson.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextBMFont.h"

#include <map>
#include <vector>

namespace engine::ui {

namespace {

using Members = std::vector<std::string_view>;

// Accepted for every widget type. buildWidget handles "type" and "children" itself, and readCommon
// the others; a name missing from these lists is refused as an unknown member even if a reader
// asks for it.
const Members COMMON_MEMBERS = {
    "type",    "name",     "tag",          "position",       "anchor",         "size",
    "scale",   "rotation", "visible",      "color",          "opacity",        "zOrder",
    "enabled", "children", "touchEnabled", "swallowTouches", "layoutParameter"};
const Members LAYOUT_MEMBERS = {"layoutType", "clipping", "background"};
const Members SCROLL_MEMBERS = {"innerSize", "bounce", "inertia", "scrollBar"};
const Members BUTTON_MEMBERS = {"normal",    "pressed",      "disabled", "scale9",
                                "capInsets", "pressedScale", "title",    "clipping"};
const Members IMAGE_MEMBERS = {"image", "scale9", "capInsets"};
const Members TEXT_MEMBERS = {"text", "font", "alignment"};

// A picture as named in the file, not loaded yet; source decides whether name is a file or a
// sprite frame.
struct ImageRef {
    std::string name;
    ImageSource source = ImageSource::File;
};

// A string names a picture file; {"frame": name} a sprite frame. `present` tells whether the
// member is there.
bool readImage(const LayoutJson& json, const char* key, ImageRef& out, bool& present) {
    present = json.has(key);
    if (!present) {
        return true;
    }
    const rapidjson::Value& value = json.member(key);
    if (value.IsString()) {
        out = {value.GetString(), ImageSource::File};
        return true;
    }
    if (!value.IsObject()) {
        return json.fail(json.memberPath(key), "expected a picture file name or {\"frame\": name}");
    }
    const LayoutJson image = json.nested(value, json.memberPath(key));
    // getString accepts an absent member, so {} passes this line with an empty name and is caught
    // by the check below.
    if (!image.onlyMembers({"frame"}) || !image.getString("frame", out.name)) {
        return false;
    }
    if (out.name.empty()) {
        return image.fail(image.memberPath("frame"), "expected a frame name");
    }
    out.source = ImageSource::Frame;
    return true;
}

// Calls load with the name and source and turns a false result into an error at the path of key.
// The callers pass a lambda, so the same reporting serves the setters of panels, buttons and image
// views.
template <typename Load>
bool loadImage(const LayoutJson& json, const char* key, const ImageRef& image, Load&& load) {
    if (load(image.name, image.source)) {
        return true;
    }
    return json.fail(json.memberPath(key),
                     std::string(image.source == ImageSource::Frame ? "unknown sprite frame \""
                                                                    : "cannot load picture \"") +
                         image.name + "\"");
}

// One widget type: how to make it, its members beyond the common ones, and how to read them.
struct WidgetType {
    // May return null, which buildWidget reports as an error.
    std::function<Widget*()> create;
    Members members;
    // Runs after readCommon on a widget made by create of the same entry. The readers downcast
    // without a check, so an entry must pair a reader with a matching widget class.
    std::function<bool(const LayoutJson&, Widget&)> read;
};

// Leaves the widget's layout parameter alone when the member is absent. When it is present, even
// as {}, a new parameter is set, with gravity "none" and a default margin for whatever is left
// out.
bool readLayoutParameter(const LayoutJson& json, Widget& widget) {
    bool present = false;
    if (!json.getObject("layoutParameter", present)) {
        return false;
    }
    if (!present) {
        return true;
    }
    const LayoutJson param =
        json.nested(json.member("layoutParameter"), json.memberPath("layoutParameter"));
    int gravity = 0;
    Margin margin;
    if (!param.onlyMembers({"gravity", "margin"}) ||
        !param.getChoice("gravity", {"none", "left", "right", "centerHorizontal"}, gravity) ||
        !param.getMargin("margin", margin)) {
        return false;
    }
    LinearLayoutParameter* parameter = LinearLayoutParameter::create();
    // The index from getChoice is cast directly, so the names above must stay in the order of the
    // Gravity enum.
    parameter->setGravity(static_cast<LinearLayoutParameter::Gravity>(gravity));
    parameter->setMargin(margin);
    widget.setLayoutParameter(parameter);
    return true;
}

bool readCommon(const LayoutJson& json, Widget& widget) {
    // Unlike the values below, the name does not start from the widget's current one, so a widget
    // without "name" gets an empty name.
    std::string name;
    // The locals start from the widget's own values. As a getter leaves its target alone when the
    // member is absent, the setters below then write back the defaults that the widget's class
    // chose.
    int tag = widget.getTag();
    Vec2 position = widget.getPosition();
    Vec2 anchor = widget.getAnchorPoint();
    Size size = widget.getContentSize();
    Vec2 scale(widget.getScaleX(), widget.getScaleY());
    float rotation = widget.getRotation();
    bool visible = widget.isVisible();
    Color3B color = widget.getColor();
    std::uint8_t opacity = widget.getOpacity();
    int zOrder = widget.getLocalZOrder();
    bool enabled = widget.isEnabled();
    bool touchEnabled = widget.isTouchEnabled();
    bool swallow = widget.isSwallowTouches();
    // The values are all read before the setters below run, so a bad one stops here.
    // readLayoutParameter stands last because it writes to the widget straight away.
    if (!json.getString("name", name) || !json.getInt("tag", tag) ||
        !json.getVec2("position", position) || !json.getVec2("anchor", anchor) ||
        !json.getSize("size", size) || !json.getScale("scale", scale) ||
        !json.getFloat("rotation", rotation) || !json.getBool("visible", visible) ||
        !json.getColor("color", color) || !json.getByte("opacity", opacity) ||
        !json.getInt("zOrder", zOrder) || !json.getBool("enabled", enabled) ||
        !json.getBool("touchEnabled", touchEnabled) || !json.getBool("swallowTouches", swallow) ||
        !readLayoutParameter(json, widget)) {
        return false;
    }
    widget.setName(name);
    widget.setTag(tag);
    widget.setAnchorPoint(anchor);
    widget.setContentSize(size);
    widget.setPosition(position);
    widget.setScaleX(scale.x);
    widget.setScaleY(scale.y);
    widget.setRotation(rotation);
    widget.setVisible(visible);
    widget.setColor(color);
    widget.setOpacity(opacity);
    widget.setLocalZOrder(zOrder);
    widget.setEnabled(enabled);
    widget.setSwallowTouches(swallow);
    widget.setTouchEnabled(touchEnabled);
    return true;
}

// Reads the optional "background" object into the panel. Its errors carry the nested path, for
// example /root/background/opacity.
bool readBackground(const LayoutJson& json, Layout& layout) {
    bool present = false;
    if (!json.getObject("background", present)) {
        return false;
    }
    if (!present) {
        return true;
    }
    const LayoutJson background =
        json.nested(json.member("background"), json.memberPath("background"));
    Color3B color = layout.getBackGroundColor();
    std::uint8_t opacity = layout.getBackGroundColorOpacity();
    bool scale9 = layout.isBackGroundImageScale9Enabled();
    // Starts from default insets rather than the panel's current ones, so a background without
    // "capInsets" resets them.
    Insets insets;
    Color3B imageColor = layout.getBackGroundImageColor();
    ImageRef image;
    bool hasImage = false;
    if (!background.onlyMembers(
            {"color", "opacity", "image", "scale9", "capInsets", "imageColor"}) ||
        !background.getColor("color", color) || !background.getByte("opacity", opacity) ||
        !background.getBool("scale9", scale9) || !background.getInsets("capInsets", insets) ||
        !background.getColor("imageColor", imageColor) ||
        !readImage(background, "image", image, hasImage)) {
        return false;
    }
    layout.setBackGroundImageScale9Enabled(scale9);
    layout.setBackGroundImageCapInsets(insets);
    layout.setBackGroundImageColor(imageColor);
    if (hasImage && !loadImage(background, "image", image, [&](auto& name, auto source) {
            return layout.setBackGroundImage(name, source);
        })) {
        return false;
    }
    // Only a given colour switches the panel to a solid fill. "opacity" belongs to that fill:
    // without "color" it is still checked but not applied.
    if (background.has("color")) {
        layout.setBackGroundColorType(Layout::BackGroundColorType::Solid);
        layout.setBackGroundColor(color);
        layout.setBackGroundColorOpacity(opacity);
    }
    return true;
}

// Also serves the scroll view and page view entries, so the classes behind them must derive from
// Layout.
bool readLayout(const LayoutJson& json, Widget& widget) {
    auto& layout = static_cast<Layout&>(widget);
    // Starting from the current type keeps the widget's own choice when "layoutType" is absent.
    // The names in the list must follow the order of Layout::Type, since the index is cast back
    // below.
    int type = static_cast<int>(layout.getLayoutType());
    bool clipping = layout.isClippingEnabled();
    if (!json.getChoice("layoutType", {"absolute", "vertical"}, type) ||
        !json.getBool("clipping", clipping) || !readBackground(json, layout)) {
        return false;
    }
    layout.setLayoutType(static_cast<Layout::Type>(type));
    layout.setClippingEnabled(clipping);
    return true;
}

bool readScrollView(const LayoutJson& json, Widget& widget) {
    auto& view = static_cast<ScrollView&>(widget);
    Size inner = view.getInnerContainerSize();
    bool bounce = view.isBounceEnabled();
    bool inertia = view.isInertiaScrollEnabled();
    bool bar = view.isScrollBarEnabled();
    // The panel members are read and applied first, then the scrolling ones. A failure in the
    // latter leaves the panel part already set, which does not matter because buildWidget then
    // drops the widget.
    if (!readLayout(json, widget) || !json.getSize("innerSize", inner) ||
        !json.getBool("bounce", bounce) || !json.getBool("inertia", inertia) ||
        !json.getBool("scrollBar", bar)) {
        return false;
    }
    view.setInnerContainerSize(inner);
    view.setBounceEnabled(bounce);
    view.setInertiaScrollEnabled(inertia);
    view.setScrollBarEnabled(bar);
    return true;
}

bool readButton(const LayoutJson& json, Widget& widget) {
    auto& button = static_cast<Button&>(widget);
    // These start from fixed values instead of the button's current ones, so an absent member sets
    // false, zero or default insets.
    bool scale9 = false;
    Insets insets;
    float pressedScale = 0.0f;
    bool clipping = false;
    ImageRef normal, pressed, disabled;
    bool hasNormal = false, hasPressed = false, hasDisabled = false, hasTitle = false;
    // Images are only parsed here. Loading waits until the other button members have passed their
    // checks, so a mistyped member is reported before any picture is touched.
    if (!json.getBool("scale9", scale9) || !json.getInsets("capInsets", insets) ||
        !json.getBool("clipping", clipping) || !json.getFloat("pressedScale", pressedScale) ||
        !readImage(json, "normal", normal, hasNormal) ||
        !readImage(json, "pressed", pressed, hasPressed) ||
        !readImage(json, "disabled", disabled, hasDisabled) || !json.getObject("title", hasTitle)) {
        return false;
    }
    // readCommon has already applied "size", so this is the size from the file when one was given.
    // It is kept because the scale9 and texture calls below may change the button's size.
    const Size size = button.getContentSize();
    button.setScale9Enabled(scale9);
    button.setCapInsets(insets);
    button.setPressedScale(pressedScale);
    button.setClippingEnabled(clipping);
    if (hasNormal && !loadImage(json, "normal", normal, [&](auto& name, auto source) {
            return button.loadTextureNormal(name, source);
        })) {
        return false;
    }
    if (hasPressed && !loadImage(json, "pressed", pressed, [&](auto& name, auto source) {
            return button.loadTexturePressed(name, source);
        })) {
        return false;
    }
    if (hasDisabled && !loadImage(json, "disabled", disabled, [&](auto& name, auto source) {
            return button.loadTextureDisabled(name, source);
        })) {
        return false;
    }
    // An explicit size wins over whatever the pictures brought. Without one, the size left by the
    // loading calls stays.
    if (json.has("size")) {
        button.setContentSize(size);
    }
    if (!hasTitle) {
        return true;
    }
    const LayoutJson title = json.nested(json.member("title"), json.memberPath("title"));
    std::string text, font;
    Color3B color;
    float scale = 1.0f;
    if (!title.onlyMembers({"text", "font", "color", "scale"}) || !title.getString("text", text) ||
        !title.getString("font", font) || !title.getColor("color", color) ||
        !title.getFloat("scale", scale)) {
        return false;
    }
    button.setTitleText(text);
    button.setTitleColor(color);
    button.setTitleScale(scale);
    // The file check comes first, so the button is not asked to load a font that does not exist.
    if (!font.empty() &&
        (!FileUtils::getInstance()->isFileExist(font) || !button.setTitleFontName(font))) {
        return title.fail(title.memberPath("font"), "cannot load font \"" + font + "\"");
    }
    // A title with only a colour or a scale passes, and so does a font without text. {"text":
    // "OK"} alone fails with the path ending in /title/font.
    if (font.empty() && !text.empty()) {
        return title.fail(title.memberPath("font"), "a title text needs a font");
    }
    return true;
}

bool readImageView(const LayoutJson& json, Widget& widget) {
    auto& view = static_cast<ImageView&>(widget);
    bool scale9 = false;
    Insets insets;
    ImageRef image;
    bool hasImage = false;
    if (!json.getBool("scale9", scale9) || !json.getInsets("capInsets", insets) ||
        !readImage(json, "image", image, hasImage)) {
        return false;
    }
    // Holds the size that readCommon set, to be put back below when the file asked for one, as in
    // readButton.
    const Size size = view.getContentSize();
    view.setScale9Enabled(scale9);
    view.setCapInsets(insets);
    if (hasImage && !loadImage(json, "image", image, [&](auto& name, auto source) {
            return view.loadTexture(name, source);
        })) {
        return false;
    }
    if (json.has("size")) {
        view.setContentSize(size);
    }
    return true;
}

bool readText(const LayoutJson& json, Widget& widget) {
    auto& label = static_cast<TextBMFont&>(widget);
    std::string text, font;
    int alignment = 0;
    if (!json.getString("text", text) || !json.getString("font", font) ||
        !json.getChoice("alignment", {"left", "center", "right"}, alignment)) {
        return false;
    }
    // Checked before the label is changed. An empty text without a font is accepted, which allows
    // a label to be filled in later.
    if (font.empty() && !text.empty()) {
        return json.fail(json.memberPath("font"), "a text needs a font");
    }
    // The names "left", "center", "right" must match the order of TextAlign; an absent "alignment"
    // gives index 0, "left".
    label.setAlignment(static_cast<TextAlign>(alignment));
    label.setString(text);
    if (!font.empty() &&
        (!FileUtils::getInstance()->isFileExist(font) || !label.setFntFile(font))) {
        return json.fail(json.memberPath("font"), "cannot load font \"" + font + "\"");
    }
    return true;
}

Members join(const Members& a, const Members& b) {
    Members all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

// The table is built on the first call and reused afterwards. To add a type, give it an entry with
// its factory, its extra members and its reader; buildWidget needs no change unless its children
// are attached in a special way.
const std::map<std::string, WidgetType, std::less<>>& widgetTypes() {
    static const std::map<std::string, WidgetType, std::less<>> types = {
        {"Widget",
         {[] { return Widget::create(); },
          {},
          [](const LayoutJson&, Widget&) {
              return true;
          }}},
        {"Layout", {[] { return Layout::create(); }, LAYOUT_MEMBERS, readLayout}},
        {"ScrollView",
         {[] { return ScrollView::create(); }, join(LAYOUT_MEMBERS, SCROLL_MEMBERS),
          readScrollView}},
        {"PageView", {[] { return PageView::create(); }, LAYOUT_MEMBERS, readLayout}},
        {"Button", {[] { return Button::create(); }, BUTTON_MEMBERS, readButton}},
        {"ImageView", {[] { return ImageView::create(); }, IMAGE_MEMBERS, readImageView}},
        {"TextBMFont", {[] { return TextBMFont::create(); }, TEXT_MEMBERS, readText}},
    };
    return types;
}

// Returns null with the error recorded when this widget or anything below it fails. Recursion
// follows the nesting of "children", so the path grows with depth, for example
// /root/children/0/children/2.
Widget* buildWidget(const LayoutJson& json) {
    if (!json.value().IsObject()) {
        json.fail(json.path(), "expected a widget object");
        return nullptr;
    }
    // A widget object without "type" becomes a Layout.
    std::string typeName = "Layout";
    if (!json.getString("type", typeName)) {
        return nullptr;
    }
    const auto& types = widgetTypes();
    const auto type = types.find(typeName);
    if (type == types.end()) {
        json.fail(json.memberPath("type"), "unknown widget type \"" + typeName + "\"");
        return nullptr;
    }
    Widget* widget = type->second.create();
    if (!widget) {
        json.fail(json.path(), "could not create the " + typeName);
        return nullptr;
    }
    // The order matters: unknown members are refused before anything is applied, and readCommon
    // sets the size before the type's reader, which for buttons and image views saves and restores
    // it. The type has to be known first because the allowed members depend on it.
    if (!json.onlyMembers(join(COMMON_MEMBERS, type->second.members)) ||
        !readCommon(json, *widget) || !type->second.read(json, *widget)) {
        return nullptr;
    }
    if (!json.has("children")) {
        return widget;
    }
    const rapidjson::Value& children = json.member("children");
    if (!children.IsArray()) {
        json.fail(json.memberPath("children"), "expected an array of widget objects");
        return nullptr;
    }
    // Null for types other than PageView, whose children are added as pages instead of plain
    // children.
    auto* pages = dynamic_cast<PageView*>(widget);
    for (rapidjson::SizeType i = 0; i < children.Size(); ++i) {
        Widget* child = buildWidget(
            json.nested(children[i], json.memberPath("children") + "/" + std::to_string(i)));
        // The failing child has already recorded its error, so nothing is added here and the null
        // travels up to the root.
        if (!child) {
            return nullptr;
        }
        if (pages) {
            pages->addPage(child);
        } else {
            widget->addChild(child);
        }
    }
    return widget;
}

Widget* buildRoot(const LayoutJson& top) {
    if (!top.value().IsObject()) {
        top.fail("/", "expected an object with \"root\"");
        return nullptr;
    }
    // A file without "version" counts as version 1.
    int version = 1;
    bool hasRoot = false;
    if (!top.onlyMembers({"version", "atlases", "root"}) || !top.getInt("version", version) ||
        !top.getObject("root", hasRoot)) {
        return nullptr;
    }
    if (version != 1) {
        top.fail("/version", "unsupported version " + std::to_string(version));
        return nullptr;
    }
    // Atlases are loaded before the widgets are built, so that {"frame": name} references in the
    // tree can find their frames. Those already loaded are not removed here if a later step fails.
    if (top.has("atlases")) {
        const rapidjson::Value& atlases = top.member("atlases");
        if (!atlases.IsArray()) {
            top.fail("/atlases", "expected an array of atlas file names");
            return nullptr;
        }
        for (rapidjson::SizeType i = 0; i < atlases.Size(); ++i) {
            const std::string path = "/atlases/" + std::to_string(i);
            if (!atlases[i].IsString()) {
                top.fail(path, "expected an atlas file name");
                return nullptr;
            }
            if (!FileUtils::getInstance()->isFileExist(atlases[i].GetString()) ||
                !SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlases[i].GetString())) {
                top.fail(path, std::string("cannot load atlas \"") + atlases[i].GetString() + "\"");
                return nullptr;
            }
        }
    }
    // getObject treats an absent "root" as no error, so it has to be refused separately.
    if (!hasRoot) {
        top.fail("/root", "missing");
        return nullptr;
    }
    return buildWidget(top.nested(top.member("root"), "/root"));
}

// Returns null so that callers can log and leave in one statement. A line reads, for example:
// layout menu.json at /root/tag: expected an integer.
Widget* report(const std::string& source, const LayoutJson::Error& error) {
    log("layout " + source + " at " + (error.path.empty() ? "/" : error.path) + ": " +
        error.message);
    return nullptr;
}

} // namespace

Widget* LayoutLoader::loadFile(const std::string& file) {
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(file)) {
        return report(file, {"/", "file not found"});
    }
    const std::string text = files->getStringFromFile(file);
    // An empty text can mean an empty file or a failed read; the two are not told apart, hence the
    // wording.
    if (text.empty()) {
        return report(file, {"/", "file is empty or unreadable"});
    }
    return loadString(text, file);
}

Widget* LayoutLoader::loadString(const std::string& json, const std::string& sourceName) {
    rapidjson::Document document;
    if (std::string why; !engine::json::parseQuietly(document, json, &why)) {
        return report(sourceName, {"/", "invalid JSON: " + why});
    }
    // The readers keep references to this slot and to values inside document, so both must live
    // until buildRoot returns.
    LayoutJson::Error error;
    // The empty path makes member paths start with a single slash: "root" becomes /root.
    const LayoutJson top(document, "", error);
    if (Widget* root = buildRoot(top)) {
        return root;
    }
    return report(sourceName, error);
}

} // namespace engine::ui
