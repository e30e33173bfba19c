/*
 * Keeps one element per target with a list of its actions, found through a map and stepped in list
 * order. Removal has two stages: the action is stopped and its entry emptied at once, while
 * compact() later erases the entry and releases the action. Call backs can therefore add or remove
 * actions in the middle of update() without shifting the entries being walked. update() compacts
 * before and after its pass, and removeAllActions() does so only outside one.
 */
#include "engine/actions/ActionManager.h"

#include "engine/2d/Node.h"
#include "engine/actions/Action.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"

#include <algorithm>
#include <iterator>

namespace engine {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    removeAllActions();
}

ActionManager::Element* ActionManager::elementFor(const Node* target) const {
    auto it = _index.find(target);
    return it == _index.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) {
        logError("action manager: needs an action and a target");
        return;
    }
    if (action->_managed) {
        logError("action manager: the action is already running");
        return;
    }
    Element* element = elementFor(target);
    if (!element) {
        auto created = std::make_unique<Element>();
        created->target = target;
        created->paused = paused;
        element = created.get();
        _elements.push_back(std::move(created));
        _index.emplace(target, element);
    }
    // This reference is given back in compact(), not on removal, so an action can be removed from
    // inside its own step.
    action->retain();
    action->_managed = true;
    // update() skips an entry whose number equals the current pass: one added in pass 7 first
    // steps in pass 8.
    element->actions.push_back({action, _pass});
    action->startWithTarget(target);
}

// The entry must still hold an action. One that update() has already stopped has no target and is
// not stopped twice.
void ActionManager::discard(Entry& entry) {
    // Stopping ends a composite that is still running its parts (a call back that stopped it).
    if (entry.action->getTarget()) {
        entry.action->stop();
    }
    entry.action->_managed = false;
    _discarded.push_back(entry.action);
    entry.action = nullptr;
    _dirty = true;
}

void ActionManager::removeAction(Action* action) {
    if (!action || !action->_managed) {
        return;
    }
    // Looked up by the original target, because stop() clears the current one.
    if (Element* element = elementFor(action->getOriginalTarget())) {
        for (Entry& entry : element->actions) {
            if (entry.action == action) {
                discard(entry);
                return;
            }
        }
    }
}

void ActionManager::removeActionByTag(int tag, const Node* target) {
    if (Element* element = elementFor(target)) {
        for (Entry& entry : element->actions) {
            if (entry.action && entry.action->getTag() == tag) {
                discard(entry);
                return;
            }
        }
    }
}

void ActionManager::removeAllActionsFromTarget(const Node* target) {
    Element* element = elementFor(target);
    if (!element) {
        return;
    }
    for (Entry& entry : element->actions) {
        if (entry.action) {
            discard(entry);
        }
    }
    // The element itself stays until compact(), as update() may be working on it. Leaving the map
    // now makes a later addAction() create a new one.
    element->removed = true;
    _index.erase(target);
    _dirty = true;
}

void ActionManager::removeAllActions() {
    while (!_index.empty()) {
        removeAllActionsFromTarget(_index.begin()->first);
    }
    // During update() the vectors are still being walked, so the compaction is left to the end of
    // the pass.
    if (!_updating) {
        compact();
    }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (const Element* element = elementFor(target)) {
        for (const Entry& entry : element->actions) {
            if (entry.action && entry.action->getTag() == tag) {
                return entry.action;
            }
        }
    }
    return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    const Element* element = elementFor(target);
    if (!element) {
        return 0;
    }
    // Emptied entries linger until compact(), so the list's size would count too many.
    return static_cast<std::size_t>(
        std::count_if(element->actions.begin(), element->actions.end(),
                      [](const Entry& entry) { return entry.action != nullptr; }));
}

void ActionManager::pauseTarget(const Node* target) {
    if (Element* element = elementFor(target)) {
        element->paused = true;
    }
}

void ActionManager::resumeTarget(const Node* target) {
    if (Element* element = elementFor(target)) {
        element->paused = false;
    }
}

bool ActionManager::isTargetPaused(const Node* target) const {
    const Element* element = elementFor(target);
    return element && element->paused;
}

bool ActionManager::hasRunningActions() const {
    return std::any_of(_elements.begin(), _elements.end(), [](const auto& element) {
        return !element->removed && !element->paused &&
               std::any_of(element->actions.begin(), element->actions.end(),
                           [](const Entry& entry) { return entry.action != nullptr; });
    });
}

void ActionManager::update(float dt) {
    compact();
    _updating = true;
    // Indexes, not iterators: actions may run new actions on any node.
    for (std::size_t i = 0; i < _elements.size(); ++i) {
        Element* element = _elements[i].get();
        if (element->removed || element->paused) {
            continue;
        }
        // A call back may drop the last other reference to the node, so this one holds it until
        // its actions have stepped.
        RefPtr<Node> keep(element->target);
        for (std::size_t j = 0; j < element->actions.size(); ++j) {
            Action* action = element->actions[j].action;
            if (!action || element->actions[j].pass == _pass) {
                continue;
            }
            action->step(dt);
            // The step may have emptied this entry, so it is compared again. The pointer is still
            // good, since releases wait for compact(). The same test follows stop(), which could
            // discard the entry too.
            if (element->actions[j].action == action && action->isDone()) {
                action->stop();
                if (element->actions[j].action == action) {
                    discard(element->actions[j]);
                }
            }
            if (element->removed || element->paused) {
                break;
            }
        }
    }
    _updating = false;
    compact();
}

void ActionManager::compact() {
    if (!_dirty) {
        return;
    }
    // Cleared before the work, so that a removal caused by the releases below marks the manager
    // for another compaction.
    _dirty = false;
    std::vector<std::unique_ptr<Element>> doomed;
    for (auto& element : _elements) {
        std::erase_if(element->actions, [](const Entry& entry) { return !entry.action; });
        // A target whose last action has ended loses its element, and with it the paused flag and
        // its place in the order.
        if (element->actions.empty() && !element->removed) {
            element->removed = true;
            _index.erase(element->target);
        }
    }
    // Stable, so the remaining targets keep their stepping order.
    auto live = std::stable_partition(_elements.begin(), _elements.end(),
                                      [](const auto& element) { return !element->removed; });
    std::move(live, _elements.end(), std::back_inserter(doomed));
    _elements.erase(live, _elements.end());
    // Releasing an action may release what its call backs hold and re-enter the manager.
    std::vector<Action*> discarded;
    // Swapped out first: actions discarded during the releases go to a fresh list, not the one
    // being walked.
    discarded.swap(_discarded);
    for (Action* action : discarded) {
        action->release();
    }
}

} // namespace engine
