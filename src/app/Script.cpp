/*
 * Drives the running game from a text script. parseScript turns each line into a ScriptStep,
 * checking its verb and argument before anything runs, and ScriptRunner::tick then works through
 * the steps, retrying the current one on later ticks until it succeeds or its time runs out. Steps
 * find their targets by walking the live scene graph, either by node name or by the texts a person
 * could see, and act through the engine's event dispatcher. The stillness, drag and frame-cost
 * state in the runner belongs to the current step, so tick clears it between steps.
 */
#include "app/Script.h"

#include "app/LayoutCheck.h"

#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/View.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/WidgetLookup.h"
#include "screens/LoadingLayer.h"

#include <cxxabi.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <typeinfo>

namespace app {

namespace {

// What a verb expects after its name. Seconds is for a verb whose whole argument is a time; a
// wait's optional closing time is marked by Verb::wait instead.
enum class Argument { None, Text, Seconds };

struct Verb {
    Argument argument;
    // True when the last word of the line may be a time limit, which the parser takes off before
    // it reads the argument.
    bool wait;
};

// The one list of verbs the parser accepts. A verb added here also needs a branch in
// ScriptRunner::run, otherwise its step stays undone until its time limit and then fails.
const std::map<std::string, Verb>& verbs() {
    static const std::map<std::string, Verb> table = {
        {"tap", {Argument::Text, true}},           {"back", {Argument::None, false}},
        {"wait-screen", {Argument::Text, true}},   {"wait-text", {Argument::Text, true}},
        {"wait-widget", {Argument::Text, true}},   {"sleep", {Argument::Seconds, false}},
        {"screenshot", {Argument::Text, false}},   {"login-as", {Argument::Text, false}},
        {"push", {Argument::Text, false}},         {"expect", {Argument::Text, true}},
        {"tap-text", {Argument::Text, true}},      {"print", {Argument::Text, false}},
        {"wait-no-text", {Argument::Text, true}},  {"scroll-to", {Argument::Text, true}},
        {"check-layout", {Argument::None, false}}, {"measure-frames", {Argument::Text, false}},
        {"locate", {Argument::Text, true}},        {"locate-text", {Argument::Text, true}},
    };
    return table;
}

// Accepts the text only when the number uses up all of it: "1.5" passes, while "5s" fails because
// "s" is left over. `out` keeps its old value on failure.
bool parseSeconds(const std::string& text, double& out) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > 3600) {
        return false;
    }
    out = value;
    return true;
}

std::string trim(const std::string& text) {
    // Carriage returns count as blanks, so scripts with Windows line ends parse the same. For "
    // ab " the first kept index is 2 and the last is 3, which gives a length of 2.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The readable, namespace-qualified name of the node's dynamic type, which wait-screen and
// measure-frames compare as a whole. It falls back to the raw type name when demangling fails.
std::string typeName(const engine::Node& node) {
    int status = 0;
    // The demangler allocates its result with malloc, so the pointer must be released with
    // std::free and not with delete.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(node).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : typeid(node).name();
}

// A node is shown only if it and all its ancestors are visible. A null node passes the loop
// untouched and counts as shown, so callers test for null first.
bool isShown(const engine::Node* node) {
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return true;
}

// A widget by a path of names, each searched depth-first inside the one before.
engine::ui::Widget* findWidget(const std::string& path) {
    engine::Node* node = engine::Director::getInstance()->getRunningScene();
    engine::ui::Widget* widget = nullptr;
    std::stringstream names(path);
    // Each name narrows the search to the widget found before it: "list/row" looks for "row"
    // inside "list". A name that is not found leaves `node` null, and the next turn of the loop
    // gives up.
    for (std::string name; std::getline(names, name, '/');) {
        if (!node) {
            return nullptr;
        }
        widget = engine::ui::seekWidgetByName(node, name);
        node = widget;
    }
    return widget;
}

// A text shown by a node: a bitmap-font text, a label or a button's title.
struct ShownText {
    engine::Node* node;
    std::string text;
};

// An empty result means both "not a text node" and "a text node with nothing in it"; the walker
// skips the two alike.
std::string textOf(engine::Node* node) {
    if (auto* text = dynamic_cast<engine::ui::TextBMFont*>(node)) {
        return text->getString();
    }
    if (auto* label = dynamic_cast<engine::Label*>(node)) {
        return label->getString();
    }
    if (auto* button = dynamic_cast<engine::ui::Button*>(node)) {
        return button->getTitleText();
    }
    return "";
}

// The comparisons are strict, so boxes that merely touch along an edge do not overlap.
bool overlaps(const engine::Rect& a, const engine::Rect& b) {
    return a.getMinX() < b.getMaxX() && b.getMinX() < a.getMaxX() && a.getMinY() < b.getMaxY() &&
           b.getMinY() < a.getMaxY();
}

// Sizes are held at zero when the rectangles are apart. With x ranges 0 to 100 and 150 to 250, x0
// is 150 and the width would be 100 - 150 = -50, so it becomes 0.
engine::Rect intersection(const engine::Rect& a, const engine::Rect& b) {
    const float x0 = std::max(a.getMinX(), b.getMinX());
    const float y0 = std::max(a.getMinY(), b.getMinY());
    return {x0, y0, std::max(0.0f, std::min(a.getMaxX(), b.getMaxX()) - x0),
            std::max(0.0f, std::min(a.getMaxY(), b.getMaxY()) - y0)};
}

// The texts a person sees, in drawing order: the node and every ancestor visible and not faded
// out (opacity above 0), inside the visible area and every clipping ancestor, and not behind a
// modal layer (a widget drawn later that takes the touches of the whole visible area). With
// `scrolledAway`, also those outside the areas, which a drag could bring in.
class ShownTextWalker {
public:
    ShownTextWalker(const engine::Rect& visible, bool scrolledAway)
        : _visible(visible), _scrolledAway(scrolledAway) {}

    // Filtering waits until the whole tree is visited, because a modal widget found late hides
    // texts collected earlier. Counters and entries are not reset, so each walk needs a new
    // walker.
    std::vector<ShownText> walk(engine::Node* root) {
        visit(root, engine::AffineTransform::identity(), _visible);
        std::vector<ShownText> texts;
        for (Entry& entry : _entries) {
            if (entry.order > _modalOrder) {
                texts.push_back(std::move(entry.text));
            }
        }
        return texts;
    }

private:
    struct Entry {
        ShownText text;
        // The node's position in drawing order, compared with _modalOrder once the walk is over.
        int order;
    };

    void visit(engine::Node* node, const engine::AffineTransform& parent,
               const engine::Rect& window) {
        // Returning here drops the whole subtree, which is how a hidden or fully faded ancestor
        // hides everything below it.
        if (!node->isVisible() || node->getOpacity() == 0) {
            return;
        }
        const engine::AffineTransform toWorld = parent * node->getNodeToParentTransform();
        const engine::Size size = node->getContentSize();
        const engine::Rect box = toWorld.apply(engine::Rect(0, 0, size.width, size.height));
        auto* widget = dynamic_cast<engine::ui::Widget*>(node);
        // The narrowed window applies to the children only; the node's own text is still judged
        // against the window it was given.
        const engine::Rect inner =
            widget && widget->isClippingEnabled() ? intersection(window, box) : window;
        const std::vector<engine::Node*>& children = node->getChildren();
        std::size_t i = 0;
        // Children with a negative z order are drawn before their parent, so they are visited
        // before it takes its number. The loop stops at the first child of zero or more, which
        // relies on the list being sorted by z order.
        for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) {
            visit(children[i], toWorld, inner);
        }
        const int order = _order++;
        const std::string text = textOf(node);
        // A box of no size (a bare label) is judged by its place.
        const bool inside = size.width <= 0 || size.height <= 0
                                ? window.containsPoint(toWorld.apply(engine::Vec2(0, 0)))
                                : overlaps(box, window);
        if (!text.empty() && (inside || _scrolledAway)) {
            _entries.push_back({{node, text}, order});
        }
        // Only an enabled widget that takes and swallows touches can be modal. One unit of slack
        // on each side forgives rounding: with a visible width of 720, a box from 0.5 to 719.5
        // still covers it.
        if (widget && widget->isTouchEnabled() && widget->isEnabled() &&
            widget->isSwallowTouches() && box.getMinX() <= _visible.getMinX() + 1 &&
            box.getMinY() <= _visible.getMinY() + 1 && box.getMaxX() >= _visible.getMaxX() - 1 &&
            box.getMaxY() >= _visible.getMaxY() - 1) {
            // Order numbers only grow during the walk, so a later modal widget replaces an earlier
            // one and the topmost decides in the end.
            _modalOrder = order;
        }
        for (; i < children.size(); ++i) {
            visit(children[i], toWorld, inner);
        }
    }

    engine::Rect _visible;
    bool _scrolledAway;
    std::vector<Entry> _entries;
    int _order = 0;
    // Starts below the first order number, 0, so that without a modal widget every collected text
    // passes the filter.
    int _modalOrder = -1;
};

// A node counts as inside itself, so asking for the texts of a label by its own name returns that
// label's text.
bool isInside(const engine::Node* node, const engine::Node* ancestor) {
    for (; node; node = node->getParent()) {
        if (node == ancestor) {
            return true;
        }
    }
    return false;
}

// The texts shown on screen, or only those inside `root`.
std::vector<ShownText> textsOnScreen(engine::Node* root = nullptr, bool scrolledAway = false) {
    engine::Director* director = engine::Director::getInstance();
    engine::Node* scene = director->getRunningScene();
    if (!scene) {
        return {};
    }
    // The whole scene is walked even when only `root` is wanted, since clipping by ancestors and
    // modal widgets elsewhere in the scene decide what is shown inside it.
    std::vector<ShownText> texts =
        ShownTextWalker({director->getVisibleOrigin(), director->getVisibleSize()}, scrolledAway)
            .walk(scene);
    if (root) {
        std::erase_if(texts, [root](const ShownText& t) { return !isInside(t.node, root); });
    }
    return texts;
}

// Hidden nodes and what they hold are not on screen: the search passes them by.
engine::Node* findNamed(engine::Node* node, const std::string& name) {
    if (!node->isVisible()) {
        return nullptr;
    }
    if (node->getName() == name) {
        return node;
    }
    for (engine::Node* child : node->getChildren()) {
        if (engine::Node* found = findNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Counts the node itself: a root without a parent has depth 1, and null has depth 0.
int depthOf(const engine::Node* node) {
    int depth = 0;
    for (; node; node = node->getParent()) {
        ++depth;
    }
    return depth;
}

// How deep the nearest common ancestor of two nodes lies; 0 when they share none.
int commonDepth(const engine::Node* a, const engine::Node* b) {
    int da = depthOf(a);
    int db = depthOf(b);
    // The deeper node climbs first until both are level, then both climb together. For nodes at
    // depths 5 and 3 whose common parent is at depth 2, `a` climbs twice, then one shared step
    // gives 2. Unrelated nodes both run out at null, with depth 0.
    for (; da > db; --da) {
        a = a->getParent();
    }
    for (; db > da; --db) {
        b = b->getParent();
    }
    for (; a != b; --da) {
        a = a->getParent();
        b = b->getParent();
    }
    return da;
}

// Of the candidates, the one sharing the deepest ancestor with a shown text ROW.
engine::Node* besideRow(const std::vector<engine::Node*>& candidates, const std::string& row,
                        const std::vector<ShownText>& texts) {
    engine::Node* best = nullptr;
    int bestDepth = -1;
    for (engine::Node* candidate : candidates) {
        for (const ShownText& other : texts) {
            // A candidate may carry the same text as the row, so it must not be matched with
            // itself; that would score its full depth and beat real neighbours.
            if (other.text == row && other.node != candidate) {
                // Only a deeper ancestor replaces the best so far, so on a tie the earliest
                // candidate wins. If a list is at depth 4 and its rows at 5, a button in the same
                // row scores 5 and one in another row scores 4.
                if (const int depth = commonDepth(candidate, other.node); depth > bestDepth) {
                    best = candidate;
                    bestDepth = depth;
                }
            }
        }
    }
    return best;
}

// The shown text TEXT; with a row text, the one beside a shown ROW. With `scrolledAway`, also
// one a drag could bring in.
engine::Node* findText(const std::string& text, const std::string& row, bool scrolledAway = false) {
    const std::vector<ShownText> texts = textsOnScreen(nullptr, scrolledAway);
    std::vector<engine::Node*> candidates;
    for (const ShownText& candidate : texts) {
        // The whole text must match here, unlike wait-text, which accepts a part of it.
        if (candidate.text == text) {
            candidates.push_back(candidate.node);
        }
    }
    // Without a row, the first match in drawing order is taken. With a row that is not shown,
    // besideRow returns null and the step keeps waiting.
    if (candidates.empty() || row.empty()) {
        return candidates.empty() ? nullptr : candidates.front();
    }
    return besideRow(candidates, row, texts);
}

// Goes on below a matching node, so nested nodes with the same name are all collected, parents
// before children.
void collectNamed(engine::Node* node, const std::string& name, std::vector<engine::Node*>& out) {
    if (!node->isVisible()) {
        return;
    }
    if (node->getName() == name) {
        out.push_back(node);
    }
    for (engine::Node* child : node->getChildren()) {
        collectNamed(child, name, out);
    }
}

// The shown node called NAME beside a shown text ROW.
engine::Node* findNamedBeside(const std::string& name, const std::string& row) {
    std::vector<engine::Node*> candidates;
    if (engine::Node* root = engine::Director::getInstance()->getRunningScene()) {
        collectNamed(root, name, candidates);
    }
    return besideRow(candidates, row, textsOnScreen());
}

engine::Vec2 centreOf(const engine::Node& node) {
    const engine::Size size = node.getContentSize();
    return node.convertToWorldSpace({size.width / 2, size.height / 2});
}

// Press and release go out in the same call with the same touch id, so no frame runs between them
// and the touch cannot turn into a drag.
void tapAt(const engine::Vec2& point) {
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    events->touchBegan(0, point);
    events->touchEnded(0, point);
}

// Keeps a printed text on one line and its end unambiguous: quotes and backslashes are escaped, a
// line break becomes a backslash and "n", and other control characters become spaces.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// "expect PATH \"TEXT\"", "measure-frames SCREEN N" and "tap NAME @ ROW", "tap-text TEXT @ ROW",
// "scroll-to TEXT @ ROW" split into their two parts.
bool splitTwoParts(ScriptStep& step, std::string& reason) {
    if (step.verb == "expect") {
        // The first and last quotes bound the text, so quotes within it are kept. A single quote
        // mark makes both searches meet at one place and is refused, as is anything after the
        // closing quote.
        const std::size_t open = step.argument.find('"');
        const std::size_t close = step.argument.rfind('"');
        if (open == std::string::npos || close == open || close + 1 != step.argument.size() ||
            trim(step.argument.substr(0, open)).empty()) {
            reason = "expect wants PATH \"TEXT\"";
            return false;
        }
        step.value = step.argument.substr(open + 1, close - open - 1);
        step.argument = trim(step.argument.substr(0, open));
    } else if (step.verb == "measure-frames") {
        const std::size_t space = step.argument.find_last_of(" \t");
        const std::string count = space == std::string::npos ? "" : step.argument.substr(space + 1);
        // Five digits at most, so the std::stoul in measureFrames cannot throw on this value.
        if (count.empty() || count.size() > 5 ||
            count.find_first_not_of("0123456789") != std::string::npos || count == "0") {
            reason = "measure-frames wants SCREEN and a number of frames from 1 to 99999";
            return false;
        }
        step.value = count;
        step.argument = trim(step.argument.substr(0, space));
    } else if (step.verb == "tap-text" || step.verb == "scroll-to" || step.verb == "tap" ||
               step.verb == "locate" || step.verb == "locate-text") {
        // The padding lets a separator at either end be found, so "@ Budi" is refused for its
        // missing name. "OK @ Budi" becomes " OK @ Budi " with the separator at 3: the row starts
        // at 6 and the name is what comes before 3.
        const std::string padded = " " + step.argument + " ";
        if (const std::size_t at = padded.find(" @ "); at != std::string::npos) {
            step.value = trim(padded.substr(at + 3));
            step.argument = trim(padded.substr(0, at));
            if (step.argument.empty() || step.value.empty()) {
                reason = step.verb + " wants TEXT or TEXT @ ROW";
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Stops at the first bad line and names it in `error`. Steps read before that line are already in
// `steps`, so go by the return value before using them.
bool parseScript(const std::string& source, std::vector<ScriptStep>& steps, std::string& error) {
    std::stringstream lines(source);
    int number = 0;
    for (std::string raw; std::getline(lines, raw);) {
        // Blank and comment lines are counted too, so the number matches the line in the script
        // file.
        ++number;
        const std::string line = trim(raw);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        ScriptStep step;
        step.line = number;
        step.text = line;
        const std::size_t space = line.find_first_of(" \t");
        step.verb = line.substr(0, space);
        std::string rest = space == std::string::npos ? "" : trim(line.substr(space));
        auto found = verbs().find(step.verb);
        auto fail = [&](const std::string& reason) {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        };
        if (found == verbs().end()) {
            return fail("unknown step \"" + step.verb + "\"");
        }
        const Verb& verb = found->second;
        // Every step gets this limit; a wait's closing time or the argument of sleep replaces it.
        step.seconds = DEFAULT_WAIT_SECONDS;
        // A wait may end with its own time: "wait-text Menang 20".
        if (verb.wait) {
            const std::size_t last = rest.find_last_of(" \t");
            double seconds = 0;
            // One trailing number is taken at most. "tap-text Level 5" therefore looks for "Level"
            // for 5 seconds, while "tap-text Level 5 20" looks for "Level 5" for 20. A lone number
            // has no blank before it and stays the text.
            if (last != std::string::npos && parseSeconds(rest.substr(last + 1), seconds)) {
                step.seconds = seconds;
                rest = trim(rest.substr(0, last));
            }
        }
        switch (verb.argument) {
        case Argument::None:
            if (!rest.empty()) {
                return fail(step.verb + " takes no argument");
            }
            break;
        case Argument::Text:
            if (rest.empty()) {
                return fail(step.verb + " needs an argument");
            }
            step.argument = rest;
            break;
        case Argument::Seconds:
            if (!parseSeconds(rest, step.seconds)) {
                return fail(step.verb + " wants seconds from 0 to 3600, not \"" + rest + "\"");
            }
            break;
        }
        // Runs after the time has been removed, so in "tap ok @ Budi 5" the row is "Budi". An
        // expected text ending in a number is unaffected, as its last word ends with the closing
        // quote.
        if (std::string reason; !splitTwoParts(step, reason)) {
            return fail(reason);
        }
        // Screenshot names become file names: plain names only.
        if (step.verb == "screenshot" &&
            step.argument.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_-") != std::string::npos) {
            return fail("screenshot names use letters, digits, \"_\" and \"-\" only");
        }
        steps.push_back(std::move(step));
    }
    return true;
}

std::vector<std::string> screenTypes() {
    std::vector<std::string> types;
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene) {
        return types;
    }
    // Only direct children of the scene count as screens; layers nested deeper are left out.
    for (engine::Node* child : scene->getChildren()) {
        if (dynamic_cast<engine::Layer*>(child)) {
            types.push_back(typeName(*child));
        }
    }
    return types;
}

std::vector<std::string> shownTexts(engine::Node* root) {
    std::vector<std::string> texts;
    for (ShownText& text : textsOnScreen(root)) {
        texts.push_back(std::move(text.text));
    }
    return texts;
}

engine::Node* findNode(const std::string& path) {
    engine::Node* node = engine::Director::getInstance()->getRunningScene();
    std::stringstream names(path);
    // Each search starts at the node found before and may match that node itself. An empty path
    // runs no search and gives the running scene.
    for (std::string name; node && std::getline(names, name, '/');) {
        node = findNamed(node, name);
    }
    return node;
}

std::string describeScreen() {
    std::string out = "screens [";
    for (const std::string& type : screenTypes()) {
        out += (out.back() == '[' ? "" : ", ") + type;
    }
    out += "], texts [";
    for (std::string text : shownTexts()) {
        // Line breaks become spaces so that the description fits in a one-line failure message.
        for (char& c : text) {
            c = c == '\n' ? ' ' : c;
        }
        out += (out.back() == '[' ? "\"" : ", \"") + text + "\"";
    }
    return out + "]";
}

ScriptRunner::ScriptRunner(std::vector<ScriptStep> steps, Hooks hooks)
    : _steps(std::move(steps)), _hooks(std::move(hooks)) {
}

// Runs as many steps as can finish at the same moment, so several instant steps pass in one tick.
// It stops at the first unfinished step and resumes there next time; once the status is Done or
// Failed, further calls only return it.
ScriptRunner::Status ScriptRunner::tick(double now) {
    while (_status == Status::Running) {
        if (_next >= _steps.size()) {
            _status = Status::Done;
            break;
        }
        const ScriptStep& step = _steps[_next];
        // A negative start marks a step not yet begun, so its time counts from its own first try
        // and not from the start of the script. The clock passed in must therefore not be
        // negative.
        if (_stepStart < 0) {
            _stepStart = now;
        }
        if (!run(step, now - _stepStart)) {
            break;
        }
        ++_next;
        _stepStart = -1.0;
        _tapTarget.reset();
        _dragFrame = -1;
        _frameCosts.clear();
    }
    return _status;
}

// The moment the current step's time limit ends: a step begun at 12 with 20 seconds gives 32.
// Infinity means no step is under way, which includes the time before the first tick and after the
// end.
double ScriptRunner::deadline() const {
    if (_status != Status::Running || _stepStart < 0 || _next >= _steps.size()) {
        return std::numeric_limits<double>::infinity();
    }
    return _stepStart + _steps[_next].seconds;
}

void ScriptRunner::fail(const ScriptStep& step, const std::string& reason) {
    _failure = "script line " + std::to_string(step.line) + " (" + step.text + "): " + reason +
               "; on screen: " + describeScreen();
    if (std::string path;
        _hooks.screenshot && _hooks.screenshot("failed_line_" + std::to_string(step.line), path)) {
        _failure += "; screenshot " + path;
    }
    _status = Status::Failed;
}

// The point is compared with where the timing began, not with the last tick, so slow drift is
// noticed: at 0.1 a tick, the fifth tick reaches the 0.5 limit and restarts the timing. The first
// call of a step returns false.
bool ScriptRunner::standsStill(const engine::Vec2& point, double elapsed) {
    if (!_tapTarget || _tapTarget->distance(point) >= 0.5f) {
        _tapTarget = point;
        _tapSince = elapsed;
        return false;
    }
    return elapsed - _tapSince >= STILL_SECONDS;
}

bool ScriptRunner::tapWhenStill(const engine::Vec2& point, double elapsed) {
    if (!standsStill(point, elapsed)) {
        return false;
    }
    tapAt(point);
    return true;
}

// The node a tap or locate step names: a widget that takes touches, or another node (a photo
// sprite) where it shows; null while there is none.
engine::Node* ScriptRunner::tapTarget(const ScriptStep& step) {
    engine::Node* node = step.value.empty() ? findWidget(step.argument) : nullptr;
    // Widgets are tried first, and other nodes only when no widget has the name. With a row given,
    // the search is for nodes of that name beside the row.
    if (!node) {
        node = step.value.empty() ? findNode(step.argument)
                                  : findNamedBeside(step.argument, step.value);
    }
    auto* widget = dynamic_cast<engine::ui::Widget*>(node);
    // Touch settings matter only for widgets. Any other node passes on visibility alone, since it
    // has no such flags to test.
    if (node && isShown(node) && (!widget || (widget->isTouchEnabled() && widget->isEnabled()))) {
        return node;
    }
    return nullptr;
}

namespace {

// Whether a loading overlay is up in the running screen: a pointer's press would go to it.
bool loadingOverlayShown(const engine::Node* node) {
    if (!node || !node->isVisible()) {
        return false;
    }
    if (dynamic_cast<const LoadingLayer*>(node)) {
        return true;
    }
    // Hidden branches were left above, so an overlay kept in the tree but not visible does not
    // hold up a locate step.
    for (const engine::Node* child : node->getChildren()) {
        if (loadingOverlayShown(child)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Once the point stands still inside the frame and no loading overlay is up: "at NAME X Y",
// the window pixel (from the top left) a pointer must press to tap it.
bool ScriptRunner::locateWhenStill(const ScriptStep& step, const engine::Vec2& point,
                                   double elapsed) {
    if (loadingOverlayShown(engine::Director::getInstance()->getRunningScene())) {
        // Forgetting the point makes the stillness wait begin afresh once the overlay is gone.
        _tapTarget.reset();
        return false;
    }
    const engine::View* view = engine::Director::getInstance()->getView();
    const engine::Vec2 pixel = view ? view->getDesignToFrameTransform().apply(point) : point;
    const engine::Size frame = view ? view->getFrameSize() : engine::Size();
    // The bounds are tested first, so standsStill is not called while the point is off the frame.
    // Stillness is judged in design units, the bounds in window pixels.
    if (pixel.x < 0 || pixel.y < 0 || pixel.x >= frame.width || pixel.y >= frame.height ||
        !standsStill(point, elapsed)) {
        return false;
    }
    if (_hooks.print) {
        _hooks.print("at " + step.argument + (step.value.empty() ? "" : " @ " + step.value) + " " +
                     std::to_string(static_cast<int>(std::lround(pixel.x))) + " " +
                     std::to_string(static_cast<int>(std::lround(pixel.y))));
    }
    return true;
}

bool ScriptRunner::dragIntoView(const engine::Node& target) {
    engine::ui::ScrollView* view = nullptr;
    // The nearest enclosing scroll view is the one dragged; outer ones are left alone.
    for (engine::Node* node = target.getParent(); node && !view; node = node->getParent()) {
        view = dynamic_cast<engine::ui::ScrollView*>(node);
    }
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    const engine::Vec2 at = centreOf(target);
    // A negative _dragFrame means no finger is down: decide whether the target is already in place
    // or a new drag must start.
    if (_dragFrame < 0) {
        if (!view) {
            return true;
        }
        const engine::Size size = view->getContentSize();
        const engine::Vec2 low = view->convertToWorldSpace({0, 0});
        const engine::Vec2 high = view->convertToWorldSpace({size.width, size.height});
        // The target must lie a margin inside the view, not just at its edge. A view 400 high uses
        // 80, as a quarter would be 100; one 200 high uses 50, so a usable band remains.
        const float margin = std::min(80.0f, (high.y - low.y) / 4);
        if (at.y > low.y + margin && at.y < high.y - margin) {
            return true;
        }
        // The finger moves the content toward the target: up when it lies below.
        _dragStep = at.y <= low.y + margin ? DRAG_STEP : -DRAG_STEP;
        // Starting half the travel before the centre puts the middle of the whole drag at the
        // centre of the view.
        _dragPoint = centreOf(*view) - engine::Vec2{0, _dragStep * DRAG_MOVES / 2};
        events->touchBegan(0, _dragPoint);
        _dragFrame = 0;
        return false;
    }
    // A few moves, then the finger rests before it lifts, so the list does not glide on.
    if (++_dragFrame <= DRAG_MOVES) {
        _dragPoint.y += _dragStep;
        events->touchMoved(0, _dragPoint);
    } else if (_dragFrame <= DRAG_MOVES + DRAG_REST) {
        events->touchMoved(0, _dragPoint);
    } else {
        events->touchEnded(0, _dragPoint);
        // The next tick measures the target's position again and starts another drag if needed, so
        // a long list is covered in several drags.
        _dragFrame = -1;
    }
    return false;
}

bool ScriptRunner::measureFrames(const ScriptStep& step) {
    const std::vector<std::string> types = screenTypes();
    // Checked on every tick, so leaving the screen halfway fails the step instead of mixing in
    // another screen's frames.
    if (std::find(types.begin(), types.end(), step.argument) == types.end()) {
        fail(step, "the frames are not those of " + step.argument);
        return false;
    }
    const double cost = _hooks.frameCost ? _hooks.frameCost() : -1.0;
    // A missing hook and a negative cost are treated alike: there is no timing to report.
    if (cost < 0) {
        fail(step, "frames are timed only headless");
        return false;
    }
    // The frame before the step's first tick is the step's first frame.
    _frameCosts.push_back(cost);
    if (_frameCosts.size() < std::stoul(step.value)) {
        return false;
    }
    std::vector<double> sorted = _frameCosts;
    std::sort(sorted.begin(), sorted.end());
    // The costs are in seconds, and an even count takes the upper of the two middle values: index
    // 2 of 4. A median of 0.004 prints as 4.00 ms and 250 fps.
    const double median = sorted[sorted.size() / 2];
    const double slowest = sorted.back();
    char line[200];
    std::snprintf(
        line, sizeof line, "frames %s: %zu frames, median %.2f ms (%.0f fps), slowest %.2f ms",
        step.argument.c_str(), sorted.size(), median * 1000.0, 1.0 / median, slowest * 1000.0);
    if (_hooks.print) {
        _hooks.print(line);
    }
    return true;
}

// Makes one attempt at the step and returns whether it is finished. False means either "try again
// next tick" or, if fail was called, that the status is now Failed and tick will stop.
bool ScriptRunner::run(const ScriptStep& step, double elapsed) {
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    bool done = false;
    if (step.verb == "tap") {
        if (engine::Node* node = tapTarget(step)) {
            done = tapWhenStill(centreOf(*node), elapsed);
        }
    } else if (step.verb == "locate") {
        if (engine::Node* node = tapTarget(step)) {
            done = locateWhenStill(step, centreOf(*node), elapsed);
        }
    } else if (step.verb == "locate-text") {
        if (engine::Node* text = findText(step.argument, step.value)) {
            done = locateWhenStill(step, centreOf(*text), elapsed);
        }
    } else if (step.verb == "tap-text") {
        if (engine::Node* text = findText(step.argument, step.value)) {
            done = tapWhenStill(centreOf(*text), elapsed);
        }
    } else if (step.verb == "scroll-to") {
        // Texts outside the clipping areas count here, as the target usually has to be scrolled in
        // before it can be seen.
        if (engine::Node* text = findText(step.argument, step.value, true)) {
            done = dragIntoView(*text);
        }
    } else if (step.verb == "expect") {
        engine::Node* node = findNode(step.argument);
        if (node && isShown(node)) {
            for (const std::string& text : shownTexts(node)) {
                // One exact match among the texts inside the node is enough; the others may
                // differ.
                done = done || text == step.value;
            }
        }
        // Has its own timeout so that the message can list what the node shows in place of the
        // general one below.
        if (!done && elapsed >= step.seconds) {
            std::string shown = node ? "" : "no such node";
            for (const std::string& text :
                 node&& isShown(node) ? shownTexts(node) : std::vector<std::string>{}) {
                shown += (shown.empty() ? "" : ", ") + quoted(text);
            }
            fail(step, "it shows " + (shown.empty() ? std::string("nothing") : shown));
            return false;
        }
    } else if (step.verb == "measure-frames") {
        return measureFrames(step);
    } else if (step.verb == "check-layout") {
        const std::vector<std::string> faults = checkRunningLayout();
        for (const std::string& fault : faults) {
            if (_hooks.print) {
                _hooks.print("layout: " + fault);
            }
        }
        // Does not wait for the layout to settle: any fault fails the step at once, after all of
        // them have been printed.
        if (!faults.empty()) {
            fail(step,
                 std::to_string(faults.size()) + " layout faults, the first: " + faults.front());
            return false;
        }
        done = true;
    } else if (step.verb == "print") {
        std::string line = "texts " + step.argument + " [";
        // A node that is absent or hidden still prints a line, with an empty list, and the step
        // succeeds.
        if (engine::Node* node = findNode(step.argument); node && isShown(node)) {
            bool first = true;
            for (const std::string& text : shownTexts(node)) {
                line += (first ? "" : ",") + quoted(text);
                first = false;
            }
        }
        if (_hooks.print) {
            _hooks.print(line + "]");
        }
        done = true;
    } else if (step.verb == "back") {
        events->keyPressed(engine::KeyCode::Back);
        events->keyReleased(engine::KeyCode::Back);
        done = true;
    } else if (step.verb == "wait-screen") {
        for (const std::string& type : screenTypes()) {
            done = done || type == step.argument;
        }
    } else if (step.verb == "wait-text") {
        for (const std::string& text : shownTexts()) {
            done = done || text.find(step.argument) != std::string::npos;
        }
    } else if (step.verb == "wait-no-text") {
        // Starts from true, so a screen with no texts at all satisfies the step at once.
        done = true;
        for (const std::string& text : shownTexts()) {
            done = done && text.find(step.argument) == std::string::npos;
        }
    } else if (step.verb == "wait-widget") {
        engine::Node* node = findNode(step.argument);
        done = node && isShown(node);
    } else if (step.verb == "sleep") {
        // Returns directly because reaching the time is success here; the check at the end would
        // turn it into a failure.
        return elapsed >= step.seconds;
    } else if (step.verb == "screenshot") {
        std::string error;
        if (!_hooks.screenshot || !_hooks.screenshot(step.argument, error)) {
            fail(step, error.empty() ? "no picture to save" : error);
            return false;
        }
        done = true;
    } else if (step.verb == "login-as") {
        // Without this hook the step passes and does nothing; push below behaves the same way.
        if (_hooks.loginAs) {
            _hooks.loginAs(step.argument);
        }
        done = true;
    } else if (step.verb == "push") {
        if (_hooks.push) {
            _hooks.push(step.argument);
        }
        done = true;
    }
    // Checked after the attempt, so a wait of 0 seconds still gets one try. The message drops the
    // fraction: a limit of 2.5 is reported as 2 s.
    if (!done && elapsed >= step.seconds) {
        fail(step, "nothing after " + std::to_string(static_cast<int>(step.seconds)) + " s");
    }
    return done;
}

} // namespace app
