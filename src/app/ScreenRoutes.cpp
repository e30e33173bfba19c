/*
 * Pairs each navigation route listed here with the static createScene function of the screen that
 * serves it. Only function addresses are handed over, so this code builds no scene itself.
 */
#include "app/ScreenRoutes.h"

#include "flow/Navigation.h"
#include "match/ConnectionTimeoutScene.h"
#include "match/MatchupState.h"
#include "match/PlayState.h"
#include "match/ResultState.h"
#include "screens/FriendListState.h"
#include "screens/GameListState.h"
#include "screens/LoginState.h"
#include "screens/MainMenuState.h"
#include "screens/NoConnectionState.h"
#include "screens/OptionScreenState.h"
#include "screens/RangkingScreen.h"
#include "screens/SubTopicSelectState.h"
#include "screens/UserInfoState.h"

void registerScreenRoutes() {
    using navigation::Route;
    // The routes are all different, so the order of these calls does not matter. A further screen
    // needs its own call here and its header among the includes.
    navigation::setRoute(Route::Login, &LoginState::createScene);
    navigation::setRoute(Route::MainMenu, &MainMenuState::createScene);
    navigation::setRoute(Route::Options, &OptionScreenState::createScene);
    navigation::setRoute(Route::NoConnection, &NoConnectionState::createScene);
    navigation::setRoute(Route::ConnectionTimeout, &ConnectionTimeoutScene::createScene);
    navigation::setRoute(Route::Matchup, &MatchupState::createScene);
    navigation::setRoute(Route::Play, &PlayState::createScene);
    navigation::setRoute(Route::Result, &ResultState::createScene);
    navigation::setRoute(Route::SubTopicSelect, &SubTopicSelectState::createScene);
    navigation::setRoute(Route::Ranking, &RangkingScreen::createScene);
    navigation::setRoute(Route::FriendList, &FriendListState::createScene);
    navigation::setRoute(Route::UserInfo, &UserInfoState::createScene);
    // InvitationState and ReportState have no include bearing their own names: their declarations
    // arrive through the headers above, so removing one that seems unused can break these two
    // lines.
    navigation::setRoute(Route::Invitation, &InvitationState::createScene);
    navigation::setRoute(Route::Report, &ReportState::createScene);
}
