#pragma once

#include "engine/2d/Layer.h"
#include "engine/ui/Widget.h"
#include "match/Lifeline.h"
#include "screens/IChallengePopupHandler.h"
#include "screens/ILoadingScreen.h"
#include "screens/ScreenKit.h"

#include <string>

// The outcome of a match: the headline, the player's points and bonuses, the total, the
// head-to-head record, the level ring, both photos and a button to challenge again. It shows
// the match just played (the scores in World) or, with World::_showSavedResult, a finished
// game loaded from the game server; a stored result never gets the challenger's view.
class ResultState : public screen_kit::Screen<ResultState>,
                    public IChallengePopupHandler,
                    public ILoadingScreen {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/result_realtime.json";
    static constexpr const char* WIN_SOUND = "sfx/Menang2_01.mp3";
    static constexpr const char* MUSIC = "music/House_brenvia.ogg";

    ~ResultState() override;
    bool init() override;
    void onEnter() override;

    void onLoading() override {}
    void initChallengeScreenParent() override { _challengeParent = this; }

    void onLoadResultData(const std::string& response);
    // The Graph reply of the opponent: the name and the picture.
    void onOpponentPictureRead(int code, const std::string& response);
    void setupGUI();
    void onTantangLagiButtonClicked(engine::ui::Widget* sender,
                                    engine::ui::Widget::TouchEventType type);
    void onMenuButtonClicked(engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type);
    void onBackPressed();

private:
    void backToMainMenu();

    bool _storedResult = false;
    bool _built = false;
    bool _leaving = false;
    int _pictureRequest = -1;
    Lifeline _lifeline;
};
