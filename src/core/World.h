#pragma once

#include "core/QuestionStruct.h"
#include "engine/2d/Sprite.h"

#include <rapidjson/document.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The game state every screen reads and writes. Fields are public: each screen owns the ones it
// writes before opening the next screen.
class World {
public:
    static constexpr const char* UI_ATLAS = "ui/ui_atlas.json";

    static World* getInstance();

    // Server addresses, icon paths, the UI atlas, bonuses and player defaults; called once at
    // start-up.
    void init();

    std::string getServerAddress(const std::string& path) const;
    std::string getImagePath() const;
    // Where a topic icon can be drawn from: its relative path when a file or a cached texture
    // has it, else its URL when the texture cache holds that, else "". A name that is not a plain
    // file name (safename::isFileName) gives "".
    std::string getIconPath(const std::string& iconName) const;

    std::string getPlayerSide() const;
    std::string getOpponentSide() const;

    void setPangkat(const std::string& sideA, const std::string& sideB);
    void setUserName(const std::string& firstName, const std::string& lastName);
    void setUserNameOpponent(const std::string& firstName, const std::string& lastName);
    std::string getUserName() const { return _userName; }
    std::string getUserNameShort() const { return _userNameShort; }
    std::string getUserNameOpponent() const { return _opponentName; }
    std::string getUserNameOpponentShort() const { return _opponentNameShort; }

    std::string shortenUserName(const std::string& firstName, const std::string& lastName) const;
    std::string shortenUserName(const std::string& fullName) const;

    // One Graph friend object to {"picture", "id", "name"}.
    std::map<std::string, std::string> friendJsonToMap(const rapidjson::Value& user) const;

    void parseSubInfoData(const rapidjson::Value& array);
    std::string getSubInfoData(const std::string& name);
    void addTopicXp(const std::string& topic, unsigned xp);
    unsigned getTopicXp(const std::string& topic) const;

    // The question set.
    std::vector<std::string> parseSoal(const std::string& json);
    std::vector<std::string> parseSoalJSON(const rapidjson::Value& value);
    void clearQuestions();
    QuestionStruct getQuestionDataById(const std::string& questionId) const;
    QuestionStruct getQuestionDataByIndex(int index) const;
    std::string getAnswerTextByQIdAndAnswerId(const std::string& questionId,
                                              const std::string& answerId) const;
    std::string getAnswerIdByQIdAndText(const std::string& questionId,
                                        const std::string& text) const;
    std::string getAnswerTextByQIndexAndAnswerId(int index, const std::string& answerId) const;
    std::string getAnswerIdByIndexAndText(int index, const std::string& text) const;
    void parseJawabanLawan(const rapidjson::Value& answers, const rapidjson::Value& times);

    // Screen snapshot: the running scene drawn offscreen at the window size, as a sprite placed
    // to cover the window when added at the origin. The sprite is retained and kept as
    // _capturedScene, which releases the snapshot kept before; a screen showing that one holds
    // its own reference. Null without a renderer. The flag has no effect.
    engine::Sprite* captureCurrentScene(bool keep);
    engine::Sprite* getCapturedSceneTexture() const { return _capturedScene; }
    // Releases the snapshot when `release` is set; forgets it in both cases.
    void clearCapturedSceneTexture(bool release);

    int _gameMode = 0;
    bool _loadProfilePhotos = false;
    bool _loadCoverPhotos = false;
    bool _localMode = false;
    bool _isRealtime = false;
    bool _isSideA = false;
    bool _showSavedResult = false;
    float _scaleFactor = 1.0f;
    int _friendListFirstVisible = 0;
    int _friendListLastVisible = 0;

    std::string _localServerAddress;
    std::string _lanServerAddress;
    std::string _serverAddress;
    std::string _gameId;
    std::string _gameChannel;
    std::string _topicName;
    std::string _userName;
    std::string _userNameShort;
    std::string _userId;
    std::string _userPhotoUrl;
    std::string _userCoverUrl;
    std::string _userLocation;
    std::string _opponentName;
    std::string _opponentNameShort;
    std::string _opponentCoverUrl;
    std::string _opponentLocation;
    std::string _opponentPhotoUrl;
    std::string _opponentId;
    std::string _infoUserId;
    std::string _mainMenuData;
    // Director time (s) of the menu reply in _mainMenuData.
    double _mainMenuDataTime = 0.0;
    std::string _userPangkat;
    std::string _opponentPangkat;
    std::string _iconFolder;
    std::string _iconServerPath;
    std::string _iconLocalPath;

    std::vector<std::string> _questionIds;
    std::vector<QuestionStruct> _questions;
    std::vector<std::string> _questionImages;
    std::vector<std::string> _opponentAnswers;
    std::vector<float> _opponentTimes;

    std::string _opponentLastAnswer;
    float _opponentLastTime = 0.0f;
    bool _opponentIsHost = false;

    std::array<std::vector<std::string>, 4> _invitationLists;
    std::array<std::vector<std::string>, 4> _reportLists;

    int _playerPoints = 0;
    int _opponentPoints = 0;
    std::string _headToHeadScore;
    int _totalXp = 0;
    float _fontBaseSize = 0.0f;
    int _endBonus = 0;
    int _winBonus = 0;

    engine::Sprite* _capturedScene = nullptr;

    std::map<std::string, unsigned> _topicXp;
    std::map<std::string, std::string> _subInfo;

private:
    World() = default;
};
