/*
 * Chooses the screen a run opens on: the login directly in local mode, otherwise whichever screen
 * the result of the connection check calls for.
 */
#include "screens/FirstScreen.h"

#include "core/World.h"
#include "engine/base/Director.h"
#include "flow/Navigation.h"
#include "services/HttpHelper.h"

#include <string>

namespace first_screen {

void choose() {
    if (World::getInstance()->_localMode) {
        navigation::replace(navigation::Route::Login);
        return;
    }
    HttpHelper::getInstance()->checkConnection([](const std::string& result) {
        engine::Director* director = engine::Director::getInstance();
        if (result == HttpHelper::CHECK_CONNECTION_SUCCESS) {
            navigation::replace(navigation::Route::Login);
        } else if (director->getSceneStackSize() == 0) {
            // Only with an empty scene stack, so a no-connection screen that the check has already
            // pushed does not get a second one on top.
            navigation::push(navigation::Route::NoConnection);
        }
    });
}

} // namespace first_screen
