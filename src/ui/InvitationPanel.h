#pragma once

#include "ui/GameListPanel.h"

// The games in which it is the player's turn ("Giliranmu"): a row opens "Terima" (play the
// stored game) and "Tolak" (refuse it).
class InvitationPanel : public GameListPanel {
public:
    static constexpr std::size_t MAX_ITEMS = 2;
    static constexpr const char* START_LOADING = "start_loading";
    // Raised with a Refusal after "start_loading": the main menu takes the deletion request over,
    // so that it survives the panel (and the all-invitations screen it may be on).
    static constexpr const char* REFUSE_INVITATION = "refuse_invitation";
    struct Refusal {
        std::string gameId;
        bool taken = false;
    };
    // The deletion request of a refused invitation.
    static std::string refusalUrl(const std::string& gameId);

    static InvitationPanel* create();
    // Cancels the refusal still waiting for its reply.
    ~InvitationPanel() override;

    void addInvitations(const std::vector<std::string>& ids,
                        const std::vector<std::string>& playerIds,
                        const std::vector<std::string>& topicNames, engine::Node* itemTemplate,
                        engine::Node* viewAllTemplate, bool limited);
    // Appends one row; nothing happens when the template is null.
    void addInvitation(const std::string& gameId, const std::string& playerId,
                       const std::string& topicName, const std::string& info, int index,
                       engine::Node* itemTemplate);
    void onSubInfoClicked(engine::Node* sender) override;
    // Raises "start_loading", takes the invitation out of the cached menu data and has the
    // server asked to delete it: by the main menu when one takes the refusal, else by the panel;
    // whatever the reply, a new main menu replaces the screen.
    void onTolakClicked(const std::string& gameId);

protected:
    void addGame(const std::string& gameId, const std::string& playerId,
                 const std::string& topicName, const std::string& info, int index,
                 engine::Node* itemTemplate) override;
    TopicContentItem* createSubInfoPanel(int position) override;
    bool isOpenableRow(const TopicContentItem* item) const override;
    std::array<std::vector<std::string>, 4>& allListsInWorld() const override;
    void openAllGamesScreen() override;
};

// Removes "game:" + id from the invitation arrays of a main-menu reply; the text is returned
// unchanged when it is not a JSON object or does not hold the entry.
std::string removeCachedInvitation(const std::string& menuData, const std::string& gameId);
