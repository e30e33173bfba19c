#include "screens/ScreenRoutes.h"

#include "match/ConnectionTimeoutScene.h"
#include "screens/FriendListState.h"
#include "screens/LoginState.h"
#include "screens/Navigation.h"
#include "screens/NoConnectionState.h"

void registerScreenRoutes() {
    using navigation::Route;
    navigation::setRoute(Route::Login, &LoginState::createScene);
    navigation::setRoute(Route::NoConnection, &NoConnectionState::createScene);
    navigation::setRoute(Route::ConnectionTimeout, &ConnectionTimeoutScene::createScene);
    navigation::setRoute(Route::FriendList, &FriendListState::createScene);
}
