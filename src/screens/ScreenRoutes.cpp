/*
 * Ties the routes listed here to the functions that build their scenes, so that code which
 * navigates by route need not include the screen classes.
 */
#include "screens/ScreenRoutes.h"

#include "match/ConnectionTimeoutScene.h"
#include "match/MatchupState.h"
#include "screens/LoginState.h"
#include "screens/MainMenuState.h"
#include "screens/Navigation.h"
#include "screens/NoConnectionState.h"
#include "screens/OptionScreenState.h"
#include "screens/RangkingScreen.h"

void registerScreenRoutes() {
    using navigation::Route;
    // Only the address of createScene is passed, here and below: registering builds no screen.
    navigation::setRoute(Route::Login, &LoginState::createScene);
    navigation::setRoute(Route::MainMenu, &MainMenuState::createScene);
    navigation::setRoute(Route::Options, &OptionScreenState::createScene);
    navigation::setRoute(Route::NoConnection, &NoConnectionState::createScene);
    navigation::setRoute(Route::ConnectionTimeout, &ConnectionTimeoutScene::createScene);
    navigation::setRoute(Route::Matchup, &MatchupState::createScene);
    navigation::setRoute(Route::Ranking, &RangkingScreen::createScene);
}
