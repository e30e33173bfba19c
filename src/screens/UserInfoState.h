#pragma once

#include "engine/2d/Layer.h"
#include "engine/events/EventListener.h"
#include "engine/ui/Widget.h"
#include "screens/IChallengePopupHandler.h"
#include "screens/ILoadingScreen.h"
#include "screens/ScreenKit.h"
#include "ui/AnimatedScrollviewContainer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// One player's profile page (World::_infoUserId at creation), pushed over the screen that
// showed the player: name, location, rank title (only on the player's own page: the server does
// not send another player's), photo, win percentage, matches played, level and the favourite
// topics with their experience. The overlay stays up until the statistics, the profile and the
// favourites' icons are there; the back key pops the screen from the start.
class UserInfoState : public screen_kit::Screen<UserInfoState>,
                      public ILoadingScreen,
                      public AnimatedScrollviewContainer,
                      public IChallengePopupHandler {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/user_info.json";
    static constexpr const char* FAVOURITES_TITLE = "Topik Favorit";
    static constexpr int PHOTO_SIZE = 86;
    // Seconds another player's Facebook profile may take before the page shows without it.
    static constexpr float PROFILE_TIMEOUT = 10.0f;
    // The arc of the win ring, a child of "circle_win".
    static constexpr const char* WIN_ARC = "cincin_menang";

    struct FavoriteTopicData {
        std::string icon;
        std::string info;
        std::string xp;
    };
    // What a reply says: the four statistics and the favourites by name.
    struct PlayerStats {
        std::map<std::string, int> stats;
        std::map<std::string, FavoriteTopicData> favoriteTopics;
    };

    ~UserInfoState() override;
    bool init() override;
    void onExit() override;

    void onLoading() override {}
    void initChallengeScreenParent() override { _challengeParent = this; }

    // The statistics of a reply; false for a refusal or a reply that is not an object.
    [[nodiscard]] static bool parseUserInfo(const std::string& body, PlayerStats& out);
    void onGetUserInfo(const std::string& body);
    // Builds the page from the profile data ("name", "location", "picture").
    void setupGUI(const std::map<std::string, std::string>& profile, bool isSelf);

    const std::string& getShownId() const { return _shownId; }
    const std::map<std::string, int>& getStats() const { return _stats; }

private:
    // Builds the page once the profile and every favourite's icon are there.
    void buildWhenReady();
    void loadFavouriteIcons();
    void addPhoto(engine::Node* place, const std::string& url);
    void addFavourites(engine::ui::Widget* root);
    // The ring of "circle_win" filled clockwise from the top to the win percentage.
    void addWinRing(engine::ui::Widget* win, int percent);
    void dropFacebookRequests();

    std::string _shownId;
    std::map<std::string, int> _stats;
    std::map<std::string, FavoriteTopicData> _favoriteTopics;
    std::vector<int> _fbRequestKeys;
    // False after a refused reply: the page then shows no numbers.
    bool _statsKnown = false;
    bool _profileReady = false;
    bool _built = false;
    int _pendingIcons = 0;
    std::map<std::string, std::string> _profile;
    bool _isSelf = false;
    // Held by the icon downloads' callbacks, which may outlive this screen.
    std::shared_ptr<int> _lifeline = std::make_shared<int>(0);
};
