#pragma once

#include "engine/base/Color.h"
#include "engine/base/Ref.h"
#include "engine/math/AffineTransform.h"
#include "engine/math/Rect.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Action;
class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;
class Touch;

// A scene-graph node. Its position is where its anchor point (0..1 of the content size) sits
// in the parent's space; y grows upwards; rotation is in degrees, clockwise. Children are kept
// in drawing order: ascending local z-order, then the order they were added (or reordered).
//
// A node retains its children. Timers, the per-frame update, actions and scene-graph event
// listeners of a node are paused while it is not in the running scene and resume when it
// enters; cleanup() (removal with cleanup) stops its actions and timers for good.
class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    Node();
    ~Node() override;
    virtual bool init();

    // Geometry.
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return _position; }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }
    void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    Vec2 getAnchorPointInPoints() const;
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return _contentSize; }
    virtual void setScale(float scale);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    // The x scale; the same as y for uniformly scaled nodes.
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    virtual void setRotation(float degrees);
    float getRotation() const { return _rotation; }
    // When set, the position places the node's bottom-left corner (scenes and layers).
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    // Drawing order among siblings.
    virtual void setLocalZOrder(int z);
    int getLocalZOrder() const { return _localZOrder; }
    // Siblings are drawn by local z-order, then by this (counted up at every arrival).
    std::uint64_t getOrderOfArrival() const { return _orderOfArrival; }

    virtual void setVisible(bool visible);
    bool isVisible() const { return _visible; }

    // Opacity and colour. The displayed value is the node's own one multiplied by the parent's
    // displayed one when the parent cascades, else the node's own.
    virtual void setOpacity(std::uint8_t opacity);
    std::uint8_t getOpacity() const { return _opacity; }
    std::uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void updateDisplayedOpacity(std::uint8_t parentOpacity);
    virtual void setCascadeOpacityEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return _cascadeOpacity; }
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return _color; }
    const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual void setCascadeColorEnabled(bool enabled);
    bool isCascadeColorEnabled() const { return _cascadeColor; }

    // Identity and user data (not owned).
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }
    void setUserString(const std::string& text) { _userString = text; }
    const std::string& getUserString() const { return _userString; }

    // Hierarchy. A child that already has a parent is refused.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    void addChild(Node* child, int localZOrder, int tag);
    void addChild(Node* child, int localZOrder, const std::string& name);
    // Direct children only; the first in drawing order wins.
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    const std::vector<Node*>& getChildren() const { return _children; }
    std::size_t getChildrenCount() const { return _children.size(); }
    Node* getParent() const { return _parent; }
    // The scene at the root of this node's tree, or null.
    Scene* getScene() const;
    virtual void reorderChild(Node* child, int localZOrder);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);

    // Transforms and conversions.
    const AffineTransform& getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    // The content rectangle in the parent's space.
    Rect getBoundingBox() const;

    // Life cycle. Overrides call the base first.
    virtual void onEnter();
    virtual void onExit();
    virtual void cleanup();
    bool isRunning() const { return _running; }

    // Drawing seam: visit() walks visible nodes in drawing order (children below zero, the node
    // itself, the other children) and calls draw() with the node-to-frame transform.
    virtual void visit(Renderer& renderer, const AffineTransform& parentTransform);
    virtual void draw(Renderer& renderer, const AffineTransform& transform);

    // Actions.
    Action* runAction(Action* action);
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActions();
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // Timers, keyed by name per node (see Scheduler for the timing rules).
    using TimerCallback = std::function<void(float)>;
    void schedule(const TimerCallback& callback, const std::string& key);
    void schedule(const TimerCallback& callback, float interval, const std::string& key);
    void schedule(const TimerCallback& callback, float interval, unsigned repeat, float delay,
                  const std::string& key);
    void scheduleOnce(const TimerCallback& callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    // Timers and the per-frame update.
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;

    // The per-frame update: update(dt) runs every frame while enabled.
    void scheduleUpdate() { scheduleUpdateWithPriority(0); }
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    bool isUpdateScheduled() const;
    virtual void update(float dt);

    // Timers, update, actions and listeners of this node only.
    void pause();
    void resume();

    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }

private:
    void insertChild(Node* child);
    void detachChild(std::size_t index, bool cleanup);
    void resetInheritedDisplay(Node& child) const;
    void markTransformDirty() { _transformDirty = true; }
    std::uint8_t parentDisplayedOpacity() const;
    Color3B parentDisplayedColor() const;

    Vec2 _position;
    Vec2 _anchorPoint;
    Size _contentSize;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _rotation = 0.0f;
    bool _ignoreAnchorPointForPosition = false;
    mutable AffineTransform _transform;
    mutable bool _transformDirty = true;

    int _localZOrder = 0;
    std::uint64_t _orderOfArrival = 0;
    bool _visible = true;
    bool _running = false;

    std::uint8_t _opacity = 255;
    std::uint8_t _displayedOpacity = 255;
    bool _cascadeOpacity = false;
    Color3B _color;
    Color3B _displayedColor;
    bool _cascadeColor = false;

    int _tag = INVALID_TAG;
    std::string _name;
    void* _userData = nullptr;
    std::string _userString;

    Node* _parent = nullptr;
    std::vector<Node*> _children;

    Scheduler* _scheduler;
    ActionManager* _actionManager;
    EventDispatcher* _eventDispatcher;
};

} // namespace engine
