// Draws the login panel, the options over it and the challenge popup over the options at
// 600 x 854, headless, into PNGs:
//   screen_renders [--out DIR]     (default docs/screens)
#include "app/ScreenRoutes.h"
#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "engine/renderer/CairoRenderer.h"
#include "flow/Navigation.h"
#include "services/GcmHelper.h"

#include <cstdio>
#include <string>

namespace {

// Reports the outcome and returns it, so main can go on to the next picture after a failed write.
bool save(engine::CairoRenderer& renderer, const std::string& path) {
    if (!renderer.framebufferImage().saveToPng(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string out = std::string(BRENVIA_SOURCE_DIR) + "/docs/screens";
    // Only no arguments or exactly --out with a directory are accepted; anything else exits with
    // 2, apart from the 1 of a failed write.
    if (argc == 3 && std::string(argv[1]) == "--out") {
        out = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--out DIR]\n", argv[0]);
        return 2;
    }
    engine::FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) +
                                                      "/resources/");
    engine::Director* director = engine::Director::getInstance();
    engine::View* view = engine::View::create("screen_renders", {600.0f, 854.0f});
    view->setDesignResolutionSize(600.0f, 854.0f, engine::ResolutionPolicy::NoBorder);
    director->setView(view);
    engine::CairoRenderer renderer(600, 854);
    // The director gets the address of a local object, so the renderer must stay alive until the
    // reset at the end of main.
    director->setRenderer(&renderer);
    World::getInstance()->init();
    registerScreenRoutes();

    // No Facebook session: the login panel shows after the poll.
    navigation::replace(navigation::Route::Login);
    director->advance(3.0);
    bool ok = save(renderer, out + "/login.png");

    navigation::push(navigation::Route::Options);
    director->advance(0.5);
    // save stands before && so that it runs even when an earlier picture failed; one failure still
    // makes the exit code 1.
    ok = save(renderer, out + "/options.png") && ok;

    // The two adjacent literals join into one JSON object, passed straight to the notification
    // handler, so the popup needs no real message.
    GcmHelper::getInstance()->onNotificationReceived(
        R"({"action":"challenge","game_id":"1001","user_name":"Siti K.","userIdLawan":"100002",)"
        R"("topicName":"Sejarah Indonesia","pangkatLawan":"Cendekia"})");
    director->advance(0.5);
    ok = save(renderer, out + "/challenge_popup.png") && ok;
    // Done while the renderer and the view are still in scope.
    director->reset();
    return ok ? 0 : 1;
}
