#pragma once

#include "engine/base/RefPtr.h"
#include "engine/ui/Layout.h"

#include <functional>
#include <map>
#include <string>

// One row of a subtopic's ranking: rank, Facebook name, location, photo, score and a challenge
// button, each copied from the named child of the row template (position, scale and colour).
// The row asks Facebook for the player's data and builds itself when it arrives, or with empty
// data after DATA_TIMEOUT; then it calls its ready callback, once. The player's own row has no
// challenge button: the server refuses a self-challenge.
class RankItem : public engine::ui::Layout {
public:
    using ReadyCallback = std::function<void()>;

    // Seconds a row waits for its Facebook data before it shows without it.
    static constexpr float DATA_TIMEOUT = 10.0f;
    static constexpr int PHOTO_SIZE = 54;

    static RankItem* create();
    ~RankItem() override;

    // Prepares the row and fetches its data; false, and nothing else, without a template. The
    // fixed test players "a" and "b" have no Facebook profile and build at once.
    bool initItem(engine::ui::Widget* rowTemplate, const std::string& id, const std::string& score,
                  int rank, ReadyCallback onReady);
    void setupGUI(const std::string& score, int rank);
    void onTantangClicked(engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type);

    const std::string& getPlayerId() const { return _playerId; }
    const std::map<std::string, std::string>& getFbData() const { return _fbData; }
    bool isReady() const { return _ready; }

private:
    void onFbDataLoaded(const std::map<std::string, std::string>& data);
    // Builds the row with the data it has and reports it ready; only the first call counts.
    void finish();
    // The template's child of that name; null with one log line when it has none.
    engine::ui::Widget* templateChild(const char* name) const;
    void addLabel(const char* name, const std::string& text, const engine::Vec2& anchor);
    void addScoreBox(const std::string& score);
    void addChallengeButton();
    void addPhoto();
    void addDivider();
    // Shrinks the name and location so they end before the score box.
    void fitTexts();

    std::string _playerId;
    std::string _score;
    int _rank = 0;
    int _fbRequestKey = -1;
    std::map<std::string, std::string> _fbData;
    engine::RefPtr<engine::ui::Widget> _template;
    ReadyCallback _onReady;
    bool _ready = false;
};
