// The friend list's frame while the player scrolls it, with 50 and with 5 000 friends: a finger
// drags the list (one move a frame, up and down between its ends), the containers follow the
// window of rows, photos download one at a time, and the screen is drawn at 600 x 854. Pooling
// and the one-photo slot keep the frame of 5 000 friends within twice the frame of 50; the run
// fails when it is not.
#include "FrameRate.h"
#include "FriendListSetup.h"
#include "RatioReporter.h"

#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/ScrollView.h"
#include "screens/FriendListState.h"

#include <string>
#include <vector>

namespace {

// Points the finger moves each frame: a brisk scroll of 960 points a second.
constexpr float STEP = 16.0f;
constexpr int FRAMES = 900;
// The two sizes run in turns, in a random order, and their medians are compared, so that a
// busy machine weighs on both alike.
constexpr int REPEATS = 5;
constexpr float FINGER_X = 250.0f;
constexpr float FINGER_LOW = 100.0f;
constexpr float FINGER_HIGH = 640.0f;

// Drags the list towards its end and back, lifting and putting the finger down again at the
// edges of the view.
class Finger {
public:
    explicit Finger(engine::ui::ScrollView* view) : _view(view) {}

    void move() {
        const float innerY = _view->getInnerContainerPosition().y;
        if (_direction > 0 && innerY >= -STEP) {
            turn();
        } else if (_direction < 0 && innerY <= _view->getMinInnerY() + STEP) {
            turn();
        }
        engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
        if (!_down) {
            _y = _direction > 0 ? FINGER_LOW : FINGER_HIGH;
            events->touchBegan(0, {FINGER_X, _y});
            _down = true;
            return;
        }
        _y += static_cast<float>(_direction) * STEP;
        if (_y < FINGER_LOW || _y > FINGER_HIGH) {
            lift();
            return;
        }
        events->touchMoved(0, {FINGER_X, _y});
    }

private:
    void turn() {
        lift();
        _direction = -_direction;
    }
    void lift() {
        if (_down) {
            engine::Director::getInstance()->getEventDispatcher()->touchEnded(0, {FINGER_X, _y});
            _down = false;
        }
    }

    engine::ui::ScrollView* _view;
    int _direction = 1;
    bool _down = false;
    float _y = FINGER_LOW;
};

void BM_FriendListFrame(benchmark::State& state) {
    const int friends = static_cast<int>(state.range(0));
    const int playing = friends * 4 / 5;
    FriendListSetup list(playing, friends - playing);
    if (!list.ready()) {
        state.SkipWithError("the friend list did not load");
        return;
    }
    Finger finger(list.screen()->getScrollView());
    for (auto _ : state) {
        finger.move();
        list.frame();
    }
    state.counters["rows"] = static_cast<double>(list.rowsMade());
    state.counters["photos"] = list.pictures().sent();
    reportFrameRate(state);
}

BENCHMARK(BM_FriendListFrame)
    ->Arg(50)
    ->Arg(5000)
    ->Iterations(FRAMES)
    ->Repetitions(REPEATS)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The list of 5 000 loads, and scrolling it through makes rows for the visible window only.
CheckResult checkPooling() {
    FriendListSetup list(4000, 1000);
    if (!list.ready()) {
        return {false, "the friend list of 5000 did not load"};
    }
    Finger finger(list.screen()->getScrollView());
    for (int i = 0; i < FRAMES; ++i) {
        finger.move();
        list.frame();
    }
    const std::size_t rows = list.rowsMade();
    if (rows == 0 || rows > 200) {
        return {false, "scrolling 5000 friends made " + std::to_string(rows) + " rows"};
    }
    return {true, "5000 friends scrolled with " + std::to_string(rows) + " rows made"};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    return runWithRatios(count, args.data(),
                         {{"5000 / 50 friends per frame (median)",
                           "BM_FriendListFrame/5000/iterations:900/repeats:5_median",
                           "BM_FriendListFrame/50/iterations:900/repeats:5_median", 2.0}},
                         checkPooling);
}
