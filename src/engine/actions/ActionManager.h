#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

class Action;
class Node;

// Steps the running actions of every node once per frame, in the order the nodes got their
// first action and then the order the actions were run. An action run during a frame's
// scheduler pass (between beginPass() and the end of update()) takes its first step in the next
// frame. A removed action is stopped at once, so a sequence stopped from its own call back runs
// no further part. Stopping or running actions from inside an action is safe; the manager holds
// the target while its actions step.
class ActionManager {
public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // Starts the action on the target at once; `paused` applies when the target has no actions.
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, const Node* target);
    void removeAllActionsFromTarget(const Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;

    void pauseTarget(const Node* target);
    void resumeTarget(const Node* target);
    bool isTargetPaused(const Node* target) const;
    // Whether an action of a target that is not paused is running.
    bool hasRunningActions() const;

    // Marks the start of a frame's scheduler pass.
    void beginPass() { ++_pass; }
    void update(float dt);

private:
    struct Entry {
        Action* action = nullptr;
        std::uint64_t pass = 0;
    };
    struct Element {
        Node* target = nullptr;
        bool paused = false;
        bool removed = false;
        std::vector<Entry> actions;
    };

    Element* elementFor(const Node* target) const;
    void discard(Entry& entry);
    void compact();

    std::vector<std::unique_ptr<Element>> _elements;
    std::unordered_map<const Node*, Element*> _index;
    std::vector<Action*> _discarded;
    std::uint64_t _pass = 0;
    bool _updating = false;
    bool _dirty = false;
};

} // namespace engine
