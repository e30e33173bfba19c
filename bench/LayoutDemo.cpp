// Draws a frame of a layout file into a PNG, headless.
//   layout_demo [--layout Brenvia_fin/demo_list.json] [--scroll points] [--frames n]
//               [--out out.png]
// --scroll moves the first scroll view's content up by that many points from its top; --frames
// draws that many frames (1 unless given) and writes the last, as the screen shows it once its
// labels and quads are kept.
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

engine::ui::ScrollView* firstScrollView(engine::Node* node) {
    if (auto* view = dynamic_cast<engine::ui::ScrollView*>(node)) {
        return view;
    }
    for (engine::Node* child : node->getChildren()) {
        if (auto* view = firstScrollView(child)) {
            return view;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    std::string layout = "Brenvia_fin/demo_list.json";
    std::string out = "layout_demo.png";
    float scroll = 0.0f;
    int frames = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--layout") {
            layout = argv[i + 1];
        } else if (flag == "--out") {
            out = argv[i + 1];
        } else if (flag == "--scroll") {
            scroll = std::strtof(argv[i + 1], nullptr);
        } else if (flag == "--frames") {
            frames = std::max(1, std::atoi(argv[i + 1]));
        } else {
            std::fprintf(stderr,
                         "usage: %s [--layout file.json] [--scroll points] [--frames n] "
                         "[--out f.png]\n",
                         argv[0]);
            return 2;
        }
    }

    engine::FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) +
                                                      "/resources/");
    engine::Director* director = engine::Director::getInstance();
    engine::View* view = engine::View::create("layout_demo", {600.0f, 854.0f});
    view->setDesignResolutionSize(600.0f, 854.0f, engine::ResolutionPolicy::NoBorder);
    director->setView(view);
    engine::CairoRenderer renderer(600, 854);
    director->setRenderer(&renderer);

    engine::ui::Widget* root = engine::ui::LayoutLoader::loadFile(layout);
    if (!root) {
        return 1;
    }
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(root);
    director->runWithScene(scene);
    if (engine::ui::ScrollView* list = firstScrollView(root)) {
        list->jumpToTop();
        list->setInnerContainerPosition({0.0f, list->getInnerContainerPosition().y + scroll});
    }
    for (int frame = 0; frame < frames; ++frame) {
        director->advance(director->getAnimationInterval());
    }
    if (!renderer.framebufferImage().saveToPng(out)) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s\n", out.c_str());
    director->reset();
    return 0;
}
