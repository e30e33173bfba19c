#pragma once

#include "engine/2d/Layer.h"
#include "engine/events/EventListener.h"
#include "engine/ui/Widget.h"
#include "screens/IChallengePopupHandler.h"
#include "screens/ILoadingScreen.h"
#include "screens/ScreenKit.h"

#include <string>
#include <vector>

// The ranking of one subtopic (World::_topicName), pushed over the screen whose snapshot
// (World::getCapturedSceneTexture) is its backdrop: numbered rows of players with photo, name,
// location, score and a challenge button. The overlay stays up until every row has its data;
// the back key and the close button pop the screen from the start.
class RangkingScreen : public screen_kit::Screen<RangkingScreen>,
                       public ILoadingScreen,
                       public IChallengePopupHandler {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/ranking.json";
    // Opacity of the layout's dimming over the backdrop.
    static constexpr std::uint8_t BACKGROUND_OPACITY = 60;

    bool init() override;

    void onLoading() override {}
    void initChallengeScreenParent() override { _challengeParent = this; }

    // The ranked ids and scores of a reply, best first, with each one's place (entry k is place
    // k + 1); false for a refusal or a text that is not a ranking. Entries that are not
    // {"id": text, "score": text} are left out without moving the places of the others.
    [[nodiscard]] static bool parseRanking(const std::string& body, std::vector<std::string>& ids,
                                           std::vector<std::string>& scores,
                                           std::vector<int>& places);
    void onGetRanking(const std::string& body);
    void setupGUI(const std::vector<std::string>& ids, const std::vector<std::string>& scores,
                  const std::vector<int>& places);
    void onCloseClicked(engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type);

    int getPendingRows() const { return _pendingRows; }

private:
    void onRowReady();
    // Sizes the list to its rows and shows it from the top.
    void layoutRows(engine::ui::Widget* list);

    int _pendingRows = 0;
};
