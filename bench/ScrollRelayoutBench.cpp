// One frame of a panel's height animation in a scroll list of N panels: the panel changes
// height, "update_scrollview" is raised, the container re-measures and re-stacks the list, and
// the list's own vertical placement runs as it does before the frame is drawn. Before
// measuring, the check compares the list after such frames with a list after one frame.
#include "RatioReporter.h"

#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/ScrollView.h"
#include "ui/AnimatedScrollviewContainer.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace engine;
using namespace engine::ui;

class List : public AnimatedScrollviewContainer {
public:
    explicit List(int panels) {
        view.reset(ScrollView::create());
        view->setContentSize({600.0f, 700.0f});
        view->setLayoutType(Layout::Type::Vertical);
        content.reset(Layout::create());
        content->setAnchorPoint({0.0f, 1.0f});
        content->setLayoutType(Layout::Type::Vertical);
        view->addChild(content.get());
        for (int i = 0; i < panels; ++i) {
            Layout* panel = Layout::create();
            panel->setContentSize({560.0f, 80.0f + static_cast<float>(i % 5) * 40.0f});
            panel->setAnchorPoint({0.0f, 0.0f});
            LinearLayoutParameter* parameter = LinearLayoutParameter::create();
            parameter->setGravity(LinearLayoutParameter::Gravity::CenterHorizontal);
            parameter->setMargin({0.0f, 10.0f, 0.0f, 0.0f});
            panel->setLayoutParameter(parameter);
            content->addChild(panel);
            this->panels.push_back(panel);
        }
        _scrollView = view.get();
        _scrollContent = content.get();
        updateScrollview(nullptr);
    }

    static float animatedHeight(int step) { return 100.0f + static_cast<float>(step % 12) * 15.0f; }

    // One animation step of the middle panel: 0.2 s at 60 frames grows it by 180 points.
    void frame(int step) {
        Layout* animated = panels[panels.size() / 2];
        animated->setContentSize({560.0f, animatedHeight(step)});
        Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("update_scrollview");
        Layout::layoutAncestors(animated);
    }

    RefPtr<ScrollView> view;
    RefPtr<Layout> content;
    std::vector<Layout*> panels;
};

void BM_RelayoutFrame(benchmark::State& state) {
    List list(static_cast<int>(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        list.frame(step++);
        benchmark::DoNotOptimize(list.panels.back()->getPositionY());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_RelayoutFrame)->Arg(50)->Arg(100)->Arg(200);

// Seven animation frames leave the list as one frame at the last height does, each panel
// stacked under the one before with the margin between.
CheckResult checkRelayout() {
    constexpr int kPanels = 50;
    constexpr int kSteps = 7;
    List animated(kPanels);
    for (int step = 0; step < kSteps; ++step) {
        animated.frame(step);
    }
    List once(kPanels);
    once.frame(kSteps - 1);
    // As the next draw lays them out.
    animated.content->forceDoLayout();
    once.content->forceDoLayout();
    auto apart = [](const Vec2& a, const Vec2& b) {
        return std::fabs(a.x - b.x) > 0.01f || std::fabs(a.y - b.y) > 0.01f;
    };
    if (animated.content->getContentSize().height != once.content->getContentSize().height ||
        apart(animated.content->getPosition(), once.content->getPosition())) {
        return {false, "the list's content after the frames differs from one frame's"};
    }
    for (int i = 0; i < kPanels; ++i) {
        const Layout* panel = animated.panels[i];
        if (apart(panel->getPosition(), once.panels[i]->getPosition())) {
            return {false, "panel " + std::to_string(i) + " sits at " +
                               std::to_string(panel->getPositionY()) + ", after one frame at " +
                               std::to_string(once.panels[i]->getPositionY())};
        }
        if (i > 0) {
            const float gap = animated.panels[i - 1]->getPositionY() -
                              (panel->getPositionY() + panel->getContentSize().height);
            if (std::fabs(gap - 10.0f) > 0.01f) {
                return {false, "panel " + std::to_string(i) + " sits " + std::to_string(gap) +
                                   " points under the one before, not 10"};
            }
        }
    }
    return {true, "after " + std::to_string(kSteps) + " animation frames the " +
                      std::to_string(kPanels) + " panels stack 10 points apart, as after one"};
}

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv,
                         {{"200 / 50 panels per frame (4 is linear)", "BM_RelayoutFrame/200",
                           "BM_RelayoutFrame/50"}},
                         checkRelayout);
}
