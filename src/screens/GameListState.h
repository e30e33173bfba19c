#pragma once

#include "engine/2d/Layer.h"
#include "engine/events/EventListener.h"
#include "screens/IChallengePopupHandler.h"
#include "screens/ILoadingScreen.h"
#include "screens/ScreenKit.h"
#include "ui/AnimatedScrollviewContainer.h"

#include <array>
#include <string>
#include <vector>

class GameListPanel;

// The all-games screens pushed by the "Lihat Semua" entry of a main-menu panel: every game of
// the lists World holds, in one panel without limit, each row opening its two actions. Built at
// once from World; the back key pops back to the menu. While on screen it answers
// "start_loading" (a refusal, which the menu below finishes) with the loading overlay, so no
// row can be tapped meanwhile.
class GameListState : public engine::Layer,
                      public AnimatedScrollviewContainer,
                      public IChallengePopupHandler,
                      public ILoadingScreen {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/Topik_list.json";

    ~GameListState() override;
    bool init() override;
    void onEnter() override;
    void onExit() override;

    void initChallengeScreenParent() override { _challengeParent = this; }
    void onLoading() override {}

    GameListPanel* getPanel() const { return _panel; }

protected:
    // The screen's title in the header.
    virtual const char* title() const = 0;
    // The lists the menu handed over: ids, player ids, topic names and a fourth, unused one.
    virtual const std::array<std::vector<std::string>, 4>& lists() const = 0;
    // A new panel of the screen's kind, filled with every game of the lists.
    virtual GameListPanel* makePanel(engine::Node* bodyTemplate, engine::Node* subInfoTemplate,
                                     engine::Node* rowTemplate,
                                     const std::array<std::vector<std::string>, 4>& games) = 0;

private:
    GameListPanel* _panel = nullptr;
    engine::EventListenerCustom* _startLoadingListener = nullptr;
};

// Every game in which it is the player's turn: "Terima" plays it, "Tolak" refuses it.
class InvitationState : public screen_kit::Screen<InvitationState, GameListState> {
protected:
    const char* title() const override { return "Giliranmu"; }
    const std::array<std::vector<std::string>, 4>& lists() const override;
    GameListPanel* makePanel(engine::Node* bodyTemplate, engine::Node* subInfoTemplate,
                             engine::Node* rowTemplate,
                             const std::array<std::vector<std::string>, 4>& games) override;
};

// Every finished game: "Ulang" challenges the same player again, "Tinjau" shows the result.
class ReportState : public screen_kit::Screen<ReportState, GameListState> {
protected:
    const char* title() const override { return "Hasil"; }
    const std::array<std::vector<std::string>, 4>& lists() const override;
    GameListPanel* makePanel(engine::Node* bodyTemplate, engine::Node* subInfoTemplate,
                             engine::Node* rowTemplate,
                             const std::array<std::vector<std::string>, 4>& games) override;
};
