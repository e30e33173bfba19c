// One frame of a panel's height animation in a scroll list of N panels: the panel changes
// height, "update_scrollview" is raised, the container re-measures and re-stacks the list, and
// the list's own vertical placement runs as it does before the frame is drawn.
#include "RatioReporter.h"

#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/ScrollView.h"
#include "ui/AnimatedScrollviewContainer.h"

#include <memory>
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

    // One animation step of the middle panel: 0.2 s at 60 frames grows it by 180 points.
    void frame(int step) {
        Layout* animated = panels[panels.size() / 2];
        const float height = 100.0f + static_cast<float>(step % 12) * 15.0f;
        animated->setContentSize({560.0f, height});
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

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv,
                         {{"200 / 50 panels per frame (4 is linear)", "BM_RelayoutFrame/200",
                           "BM_RelayoutFrame/50"}});
}
