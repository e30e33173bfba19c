#pragma once

#include "engine/math/Vec2.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Node;
} // namespace engine

namespace app {

// One line of a script: a verb, its argument and, for waits, the time it may take.
struct ScriptStep {
    int line = 0;
    std::string verb;
    std::string argument;
    // The second part of two-part steps: the text of "expect PATH \"TEXT\"", the row text of
    // "tap-text TEXT @ ROW".
    std::string value;
    double seconds = 0.0;
    // The line as written, for messages.
    std::string text;
};

constexpr double DEFAULT_WAIT_SECONDS = 30.0;

// False with "line N: reason" for an unknown verb or a missing or bad argument.
bool parseScript(const std::string& source, std::vector<ScriptStep>& steps, std::string& error);

// What the running scene shows: its screens' type names and the texts shown, for messages and
// waits.
std::vector<std::string> screenTypes();
std::vector<std::string> shownTexts(engine::Node* root = nullptr);
// A shown node by a path of names, each searched depth-first among the visible nodes inside the
// one before, starting from the running scene; null when any name is missing.
engine::Node* findNode(const std::string& path);
std::string describeScreen();

// Plays the steps on the running game, one frame at a time.
class ScriptRunner {
public:
    struct Hooks {
        std::function<void(const std::string& user)> loginAs;
        // Writes the picture NAME; its path, or false with a reason when it cannot be written.
        std::function<bool(const std::string& name, std::string& pathOrReason)> screenshot;
        std::function<void(const std::string& message)> push;
        // One line of a "print" or "locate" step.
        std::function<void(const std::string& line)> print;
        // Seconds the last frame took to update and draw; negative when not measured.
        std::function<double()> frameCost;
    };
    enum class Status { Running, Done, Failed };

    ScriptRunner(std::vector<ScriptStep> steps, Hooks hooks);

    // After each frame, and whenever the loop wakes, with the time in seconds.
    Status tick(double now);
    // When the running step gives up (or, for a sleep, ends), in the time of tick; infinity
    // when no step runs.
    double deadline() const;
    // "script line N (`step`): what went wrong; on screen: ...; screenshot PATH" once Failed.
    const std::string& failure() const { return _failure; }

private:
    // True when the current step is finished.
    bool run(const ScriptStep& step, double elapsed);
    void fail(const ScriptStep& step, const std::string& reason);
    // Taps the point once its target has stood there for STILL_SECONDS (not sliding in), in
    // the step's time.
    bool standsStill(const engine::Vec2& point, double elapsed);
    bool tapWhenStill(const engine::Vec2& point, double elapsed);
    engine::Node* tapTarget(const ScriptStep& step);
    bool locateWhenStill(const ScriptStep& step, const engine::Vec2& point, double elapsed);

    static constexpr double STILL_SECONDS = 0.1;
    // True once the target lies well inside its scroll view; until then one frame of a finger
    // dragging the list toward it.
    bool dragIntoView(const engine::Node& target);
    // True once the step timed its frames and printed their median and slowest cost.
    bool measureFrames(const ScriptStep& step);

    static constexpr int DRAG_MOVES = 8;
    static constexpr int DRAG_REST = 12;
    static constexpr float DRAG_STEP = 30.0f;

    std::vector<ScriptStep> _steps;
    Hooks _hooks;
    std::size_t _next = 0;
    double _stepStart = -1.0;
    std::optional<engine::Vec2> _tapTarget;
    double _tapSince = 0.0;
    int _dragFrame = -1;
    // The frames a "measure-frames" step has timed so far.
    std::vector<double> _frameCosts;
    float _dragStep = 0.0f;
    engine::Vec2 _dragPoint;
    std::string _failure;
    Status _status = Status::Running;
};

} // namespace app
