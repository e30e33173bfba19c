/*
 * Keeps a tree of nodes and passes transforms, colour, opacity, running state and drawing down
 * through it. A parent retains its children and keeps them sorted by z order, which visit relies
 * on to draw in the right order. Displayed colour and opacity are pushed down when something
 * changes, while the transform is cached and rebuilt on demand. Timers, actions and event
 * listeners live in the director's managers under the node's address; they are resumed on
 * entering, paused on leaving and dropped at the latest by the destructor.
 */
#include "engine/2d/Node.h"

#include "engine/2d/Scene.h"
#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/Create.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

// One counter serves the nodes of all parents, so a later insertion gets a higher number wherever
// it happens.
std::uint64_t nextOrderOfArrival() {
    static std::uint64_t counter = 0;
    return ++counter;
}

// The product is computed as int, so it cannot overflow, and the division rounds down: 128 under
// 128 gives 16384 / 255 = 64. A parent value of 255 leaves the own value unchanged.
std::uint8_t multiplyChannel(std::uint8_t own, std::uint8_t parent) {
    return static_cast<std::uint8_t>(own * parent / 255);
}

} // namespace

Node* Node::create() {
    return createInstance<Node>();
}

Node::Node()
    : _scheduler(Director::getInstance()->getScheduler()),
      _actionManager(Director::getInstance()->getActionManager()),
      _eventDispatcher(Director::getInstance()->getEventDispatcher()) {
}

Node::~Node() {
    for (Node* child : _children) {
        // The link is cut before the release, because a child that someone else still retains
        // lives on and must not point to a destroyed parent. Children get no onExit or cleanup on
        // this path.
        child->_parent = nullptr;
        child->release();
    }
    // The managers know this node by its address, so its entries must go before the memory does.
    _actionManager->removeAllActionsFromTarget(this);
    _scheduler->unscheduleAllForTarget(this);
    _eventDispatcher->removeEventListenersForTarget(this);
}

bool Node::init() {
    return true;
}

void Node::setPosition(const Vec2& position) {
    _position = position;
    markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& anchor) {
    _anchorPoint = anchor;
    markTransformDirty();
}

Vec2 Node::getAnchorPointInPoints() const {
    return {_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height};
}

void Node::setContentSize(const Size& size) {
    _contentSize = size;
    markTransformDirty();
}

void Node::setScale(float scale) {
    _scaleX = scale;
    _scaleY = scale;
    markTransformDirty();
}

void Node::setScaleX(float scaleX) {
    _scaleX = scaleX;
    markTransformDirty();
}

void Node::setScaleY(float scaleY) {
    _scaleY = scaleY;
    markTransformDirty();
}

void Node::setRotation(float degrees) {
    _rotation = degrees;
    markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    _ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

void Node::setLocalZOrder(int z) {
    // With a parent the change goes through reorderChild, because writing the field alone would
    // leave the parent's list unsorted.
    if (_parent) {
        _parent->reorderChild(this, z);
    } else {
        _localZOrder = z;
    }
}

void Node::setVisible(bool visible) {
    _visible = visible;
}

std::uint8_t Node::parentDisplayedOpacity() const {
    // 255 is the neutral factor, used for a root and below a parent that does not cascade.
    return _parent && _parent->_cascadeOpacity ? _parent->_displayedOpacity : 255;
}

Color3B Node::parentDisplayedColor() const {
    return _parent && _parent->_cascadeColor ? _parent->_displayedColor : Color3B{};
}

void Node::setOpacity(std::uint8_t opacity) {
    _opacity = opacity;
    updateDisplayedOpacity(parentDisplayedOpacity());
}

void Node::updateDisplayedOpacity(std::uint8_t parentOpacity) {
    _displayedOpacity = multiplyChannel(_opacity, parentOpacity);
    // A node that does not cascade updates its own value but ends the walk, so its children keep
    // what they had.
    if (_cascadeOpacity) {
        for (Node* child : _children) {
            child->updateDisplayedOpacity(_displayedOpacity);
        }
    }
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    if (_cascadeOpacity == enabled) {
        return;
    }
    _cascadeOpacity = enabled;
    for (Node* child : _children) {
        // Children are refreshed in both directions: switching on multiplies our value into them,
        // and switching off returns them to their own opacity.
        child->updateDisplayedOpacity(enabled ? _displayedOpacity : 255);
    }
}

void Node::setColor(const Color3B& color) {
    _color = color;
    updateDisplayedColor(parentDisplayedColor());
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor = {multiplyChannel(_color.r, parentColor.r),
                       multiplyChannel(_color.g, parentColor.g),
                       multiplyChannel(_color.b, parentColor.b)};
    if (_cascadeColor) {
        for (Node* child : _children) {
            child->updateDisplayedColor(_displayedColor);
        }
    }
}

void Node::setCascadeColorEnabled(bool enabled) {
    if (_cascadeColor == enabled) {
        return;
    }
    _cascadeColor = enabled;
    for (Node* child : _children) {
        child->updateDisplayedColor(enabled ? _displayedColor : Color3B{});
    }
}

void Node::addChild(Node* child) {
    if (child) {
        // Keeps the z order the child already has.
        addChild(child, child->_localZOrder);
    } else {
        logError("add child: null child");
    }
}

void Node::addChild(Node* child, int localZOrder) {
    if (!child) {
        logError("add child: null child");
        return;
    }
    if (child->_parent) {
        logError("add child: the child already has a parent");
        return;
    }
    // The walk starts at this node, so adding a node to itself is refused as well. A cycle would
    // make the walks up to the root, such as the one in getNodeToWorldTransform, run forever.
    for (const Node* ancestor = this; ancestor; ancestor = ancestor->_parent) {
        if (ancestor == child) {
            logError("add child: a node cannot contain itself");
            return;
        }
    }
    child->retain();
    child->_parent = this;
    // Set before insertChild, which sorts by this value.
    child->_localZOrder = localZOrder;
    insertChild(child);
    child->markTransformDirty();
    if (_cascadeOpacity) {
        child->updateDisplayedOpacity(_displayedOpacity);
    }
    if (_cascadeColor) {
        child->updateDisplayedColor(_displayedColor);
    }
    // Entering comes last, so that the child's onEnter finds it fully linked, with its place and
    // displayed colour settled.
    if (_running) {
        child->onEnter();
    }
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    // A child that already has a parent will be refused below, so its tag is left alone.
    if (child && !child->_parent) {
        child->_tag = tag;
    }
    addChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (child && !child->_parent) {
        child->_name = name;
    }
    addChild(child, localZOrder);
}

void Node::insertChild(Node* child) {
    child->_orderOfArrival = nextOrderOfArrival();
    // upper_bound finds the place behind the children of equal z: adding z 0 to a list of 0, 0, 5
    // puts the child at index 2. Equal nodes are therefore drawn in the order they were added.
    auto at = std::upper_bound(_children.begin(), _children.end(), child->_localZOrder,
                               [](int z, const Node* other) { return z < other->_localZOrder; });
    _children.insert(at, child);
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : _children) {
        if (child->_tag == tag) {
            return child;
        }
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : _children) {
        if (child->_name == name) {
            return child;
        }
    }
    return nullptr;
}

Scene* Node::getScene() const {
    const Node* root = this;
    while (root->_parent) {
        root = root->_parent;
    }
    // Null when the topmost node is not a Scene, as in a tree that has not been put into one.
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::reorderChild(Node* child, int localZOrder) {
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) {
        logError("reorder child: not a child of this node");
        return;
    }
    // The child stays retained and gets no exit or enter; only its place changes. It gets a new
    // arrival number, so even with the same z it moves behind its equals.
    _children.erase(it);
    child->_localZOrder = localZOrder;
    insertChild(child);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) {
        _parent->removeChild(this, cleanup);
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    auto it = std::find(_children.begin(), _children.end(), child);
    // A node that is not a child here, null included, is ignored without a message.
    if (it != _children.end()) {
        detachChild(static_cast<std::size_t>(it - _children.begin()), cleanup);
    }
}

void Node::detachChild(std::size_t index, bool cleanup) {
    Node* child = _children[index];
    if (child->_running) {
        // Exit and cleanup run while the child is still linked, so its own code can still reach
        // its parent and scene.
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    // The child's exit may already have changed the list.
    auto it = std::find(_children.begin(), _children.end(), child);
    // Another removal has already unlinked and released the child, so a second release here would
    // be one too many.
    if (it == _children.end()) {
        return;
    }
    _children.erase(it);
    child->_parent = nullptr;
    // Follows the unlinking and comes before the release, which may destroy the child.
    resetInheritedDisplay(*child);
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) {
        removeChild(child, cleanup);
    }
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) {
        removeChild(child, cleanup);
    }
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    std::vector<Node*> children;
    // The list is emptied first, so a callback that removes one of these children finds nothing
    // and cannot release it twice. Children added by a callback go into the new list and stay.
    children.swap(_children);
    for (Node* child : children) {
        if (child->_running) {
            child->onExit();
        }
        if (cleanup) {
            child->cleanup();
        }
        child->_parent = nullptr;
        resetInheritedDisplay(*child);
        child->release();
    }
}

void Node::resetInheritedDisplay(Node& child) const {
    // Without cascading this node passed nothing on, so there is nothing to take back.
    if (_cascadeOpacity) {
        child.updateDisplayedOpacity(255);
    }
    if (_cascadeColor) {
        child.updateDisplayedColor(Color3B{});
    }
}

const AffineTransform& Node::getNodeToParentTransform() const {
    if (_transformDirty) {
        const Vec2 anchor = getAnchorPointInPoints();
        Vec2 position = _position;
        if (_ignoreAnchorPointForPosition) {
            // Moves the anchor so that the unscaled, unrotated box has its corner on the position;
            // scale and rotation still turn about the anchor.
            position += anchor;
        }
        const double radians = static_cast<double>(_rotation) * std::numbers::pi / 180.0;
        const auto cosine = static_cast<float>(std::cos(radians));
        const auto sine = static_cast<float>(std::sin(radians));
        AffineTransform t;
        // Positive degrees turn clockwise with y up: at 90 the sine is 1, so a is 0 and b is -1,
        // and the local x axis points down.
        t.a = _scaleX * cosine;
        t.b = -_scaleX * sine;
        t.c = _scaleY * sine;
        t.d = _scaleY * cosine;
        // Chosen so that the anchor lands on the position. A 100 by 50 node with its anchor at the
        // centre, scale 2 and position (200, 100) gets tx = 200 - 2 * 50 = 100 and ty = 100 - 2 *
        // 25 = 50.
        t.tx = position.x - (t.a * anchor.x + t.c * anchor.y);
        t.ty = position.y - (t.b * anchor.x + t.d * anchor.y);
        _transform = t;
        _transformDirty = false;
    }
    return _transform;
}

AffineTransform Node::getParentToNodeTransform() const {
    return getNodeToParentTransform().inverse();
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    for (const Node* p = _parent; p; p = p->_parent) {
        // The parent's matrix goes on the left because the child's is applied to a point first.
        t = p->getNodeToParentTransform() * t;
    }
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverse();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    return convertToNodeSpace(touch->getLocation());
}

Rect Node::getBoundingBox() const {
    // An upright box in the parent's space around this node's own content; children that reach
    // outside it do not count.
    return getNodeToParentTransform().apply(
        Rect(0.0f, 0.0f, _contentSize.width, _contentSize.height));
}

void Node::onEnter() {
    // Set before the children enter, so that a node added by one of their callbacks is entered by
    // addChild. The check in the loop then keeps it from entering twice.
    _running = true;
    resume();
    // A child's own enter may add or remove its siblings.
    const std::vector<RefPtr<Node>> children(_children.begin(), _children.end());
    for (const RefPtr<Node>& child : children) {
        if (child->_parent == this && !child->_running) {
            child->onEnter();
        }
    }
}

void Node::onExit() {
    pause();
    // Cleared before the children exit, so that a node added meanwhile is not entered.
    _running = false;
    const std::vector<RefPtr<Node>> children(_children.begin(), _children.end());
    for (const RefPtr<Node>& child : children) {
        if (child->_parent == this && child->_running) {
            child->onExit();
        }
    }
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    // The size is read anew each round. Event listeners are not touched here.
    for (std::size_t i = 0; i < _children.size(); ++i) {
        _children[i]->cleanup();
    }
}

void Node::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!_visible) {
        return;
    }
    const AffineTransform transform = parentTransform * getNodeToParentTransform();
    std::size_t i = 0;
    // The list is sorted, so the negative z orders form its front part and are drawn behind this
    // node. With children at -1, 0 and 3 the order is -1, the node itself, 0, 3.
    for (; i < _children.size() && _children[i]->_localZOrder < 0; ++i) {
        _children[i]->visit(renderer, transform);
    }
    draw(renderer, transform);
    for (; i < _children.size(); ++i) {
        _children[i]->visit(renderer, transform);
    }
}

void Node::draw(Renderer&, const AffineTransform&) {
}

Action* Node::runAction(Action* action) {
    if (!action) {
        logError("run action: null action");
        return nullptr;
    }
    // On a node that is not running the action starts out paused, and the resume in onEnter sets
    // it going. The timers below follow the same rule.
    _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::stopAction(Action* action) {
    // Keeps one node from stopping an action that runs on another.
    if (action && action->getOriginalTarget() == this) {
        _actionManager->removeAction(action);
    }
}

void Node::stopActionByTag(int tag) {
    _actionManager->removeActionByTag(tag, this);
}

void Node::stopAllActions() {
    _actionManager->removeAllActionsFromTarget(this);
}

Action* Node::getActionByTag(int tag) const {
    return _actionManager->getActionByTag(tag, this);
}

std::size_t Node::getNumberOfRunningActions() const {
    return _actionManager->getNumberOfRunningActionsInTarget(this);
}

void Node::schedule(const TimerCallback& callback, const std::string& key) {
    schedule(callback, 0.0f, Scheduler::REPEAT_FOREVER, 0.0f, key);
}

void Node::schedule(const TimerCallback& callback, float interval, const std::string& key) {
    schedule(callback, interval, Scheduler::REPEAT_FOREVER, 0.0f, key);
}

void Node::schedule(const TimerCallback& callback, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    if (!callback) {
        logError("schedule: null callback");
        return;
    }
    // The node stays alive while its callback runs, even if the callback removes it.
    _scheduler->schedule(
        [this, callback](float dt) {
            RefPtr<Node> keep(this);
            callback(dt);
        },
        this, key, interval, repeat, delay, !_running);
}

void Node::scheduleOnce(const TimerCallback& callback, float delay, const std::string& key) {
    // A repeat count of 0 means a single run, after the delay.
    schedule(callback, 0.0f, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    _scheduler->unschedule(key, this);
}

void Node::unscheduleAllCallbacks() {
    _scheduler->unscheduleAllForTarget(this);
}

bool Node::isScheduled(const std::string& key) const {
    return _scheduler->isScheduled(key, this);
}

void Node::scheduleUpdateWithPriority(int priority) {
    _scheduler->scheduleUpdate(
        [this](float dt) {
            RefPtr<Node> keep(this);
            // A virtual call, so a derived class only has to override update.
            update(dt);
        },
        this, priority, !_running);
}

void Node::unscheduleUpdate() {
    _scheduler->unscheduleUpdate(this);
}

bool Node::isUpdateScheduled() const {
    return _scheduler->isUpdateScheduled(this);
}

void Node::update(float) {
}

void Node::pause() {
    // Pauses this node alone; onExit reaches the children through its own loop.
    _scheduler->pauseTarget(this);
    _actionManager->pauseTarget(this);
    _eventDispatcher->pauseEventListenersForTarget(this);
}

void Node::resume() {
    // onEnter calls this too, so a pause made before the node enters does not outlast entering.
    _scheduler->resumeTarget(this);
    _actionManager->resumeTarget(this);
    _eventDispatcher->resumeEventListenersForTarget(this);
}

} // namespace engine
