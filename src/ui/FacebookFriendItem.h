#pragma once

#include "engine/2d/Node.h"
#include "engine/ui/Widget.h"

#include <memory>
#include <string>

// One row of the friend list: placeholder picture, name, the button and a divider, placed like
// the children "foto", "name", "ajak_bg", "ajak_label" and "pembagi" of the row template. A
// playing friend's button reads "Tantang" and challenges at once; an invitable friend's reads
// "Ajak Main" and opens the invite dialog first. Rows are pooled and refilled (reinit); a row
// going into the pool drops its pending invite, so a late answer never acts for a list that
// has gone.
class FacebookFriendItem : public engine::Node {
public:
    static constexpr const char* FONT = "Brenvia_fin/centrale_bold.fnt";
    static constexpr const char* PLACEHOLDER_FRAME = "sample_friend_list.png";
    static constexpr const char* BUTTON_FRAME = "list.png";
    static constexpr const char* DIVIDER_FRAME = "pembagi.png";
    static constexpr const char* CHALLENGE_TEXT = "Tantang";
    static constexpr const char* INVITE_TEXT = "Ajak Main";
    // A challenge starts a match: green as every such button; an invitation is blue.
    static constexpr engine::Color3B CHALLENGE_COLOR{46, 204, 113};
    static constexpr engine::Color3B INVITE_COLOR{47, 128, 237};
    static constexpr const char* INVITE_MESSAGE = "Ayo Main brenvia juga!!";
    static constexpr const char* INVITE_TITLE = "Brenvia";

    static FacebookFriendItem* create();
    ~FacebookFriendItem() override;

    // Builds the row from the template; false (and an empty row) for a null template.
    [[nodiscard]] bool initItem(engine::Node* itemTemplate, const std::string& name,
                                const std::string& photoUrl, const std::string& id, bool invitable);
    // Refills a pooled row.
    void reinit(const std::string& id, const std::string& name, const std::string& photoUrl,
                bool invitable);
    // Before the row goes into the pool: its pending invite is dropped.
    void recycle();
    void onClicked(engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type);

    bool isInvitable() const { return _isInvitable; }
    const std::string& getFriendId() const { return _friendId; }
    const std::string& getInviteId() const { return _inviteId; }
    const std::string& getFriendName() const { return _friendName; }
    const std::string& getPhotoUrl() const { return _photoUrl; }
    // The Facebook request id of the invite in flight, or NO_REQUEST.
    int getAppRequestId() const { return _appRequestId; }

    static constexpr int NO_REQUEST = -1;

private:
    void store(const std::string& id, const std::string& name, const std::string& photoUrl,
               bool invitable);
    void challenge(const std::string& opponentId);
    void invite();
    void onInviteAnswered(int code, const std::string& reply);
    void dropAppRequest();

    bool _isInvitable = false;
    std::string _friendId;
    std::string _inviteId;
    std::string _friendName;
    std::string _photoUrl;
    std::string _placeholderFrame;
    int _appRequestId = NO_REQUEST;
    // Callbacks kept by the Facebook bridge hold this weakly.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
