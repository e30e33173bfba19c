#pragma once

#include "engine/2d/Layer.h"
#include "engine/ui/Widget.h"
#include "screens/IChallengePopupHandler.h"
#include "screens/ScreenKit.h"

namespace engine {
namespace ui {
class ImageView;
}
} // namespace engine

// The options over the screen that pushed it: the sound-effect and music switches, the player's
// own info page, logout and close. Logging out clears what the game kept of the player, so the
// next player never sees it.
class OptionScreenState : public screen_kit::Screen<OptionScreenState>,
                          public IChallengePopupHandler {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/option.json";

    bool init() override;

    void initChallengeScreenParent() override;

    void updateSoundButton();
    void updateMusicButton();
    void onSoundClicked(engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type);
    void onMusicClicked(engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type);
    void onInfoPemainClicked(engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type);
    void onLogoutClicked(engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type);
    void onCloseClicked(engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type);

    engine::ui::ImageView* _sfxButton = nullptr;
    engine::ui::ImageView* _musicButton = nullptr;

private:
    // Empties the player's data in World: id, names, pictures, rank title, cached menu and lists.
    static void forgetPlayer();
    bool _closing = false;
};
