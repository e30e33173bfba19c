#pragma once

#include "ui/ReportResult.h"
#include "ui/TopicContentItem.h"

#include <map>

// A row of one game with another player: the topic, a line of information, the other player's
// round photo and the level ring of the topic. A tap on the row goes to the callback; a tap on
// the photo opens that player's info screen, also before the photo has arrived. InvitationItem and
// ReportItem are its two kinds; a ReportItem's line tells the other player and how the game
// ended once they are known.
class GameRowItem : public TopicContentItem {
public:
    ~GameRowItem() override;

    // Template children: "judul", "info_label", "logo_topik" (photo place) and the optional
    // "Level". The other player's photo and name are asked of Facebook at once.
    bool initItem(const std::string& gameId, const std::string& playerId,
                  const std::string& topicName, const std::string& info, int index,
                  engine::Node* itemTemplate, Callback callback);

    float getWidth() const override;
    float getHeight() const override;
    const std::string& getGameId() const { return _rowGameId; }
    const std::string& getPlayerId() const { return _rowPlayerId; }
    // The other player's short name; "" until Facebook gave it.
    const std::string& getPlayerName() const { return _playerName; }
    // The text of the information line.
    std::string getInfoText() const;

    // The photo frames: the clip shape (scaled to 50 wide) and the ring over it.
    static constexpr const char* PHOTO_STENCIL_FRAME = "sample_friend_list.png";
    static constexpr const char* PHOTO_RING_FRAME = "ring_foto_54_for_50px.png";
    // The widget over the photo that takes its taps, above the photo and the row's button.
    static constexpr const char* PHOTO_TAP_AREA = "photo_tap_area";
    static constexpr int PHOTO_TAP_Z_ORDER = 1;

protected:
    void setInfoText(const std::string& text);
    // The other player's name has arrived.
    virtual void onPlayerNamed() {}

private:
    void onPhotoLoaded(const std::map<std::string, std::string>& data);
    void addPhotoTapArea();
    void onPhotoClicked();

    std::string _rowGameId;
    std::string _rowPlayerId;
    // Where the template's "logo_topik" sits: the photo's place.
    engine::Vec2 _photoPosition;
    engine::ui::Button* _button = nullptr;
    engine::Label* _infoLabel = nullptr;
    std::string _playerName;
    // The Facebook request of the photo; dropped when the row goes.
    int _photoRequestKey = -1;
};

// A game in which it is the player's turn.
class InvitationItem : public GameRowItem {
public:
    static InvitationItem* create();
    static constexpr const char* KIND = "InvitationItem";

protected:
    const char* itemKind() const override { return KIND; }
};

// A finished game; its line becomes "<other player> · <outcome and score>" as they arrive.
class ReportItem : public GameRowItem {
public:
    static ReportItem* create();
    static constexpr const char* KIND = "ReportItem";

    void showResult(const ReportResult& result);
    const ReportResult& getResult() const { return _result; }

protected:
    const char* itemKind() const override { return KIND; }
    void onPlayerNamed() override { updateLine(); }

private:
    void updateLine();

    ReportResult _result;
};
