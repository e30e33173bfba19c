/*
 * Wraps the inner login bridge so that a development player can be signed in with a password from
 * the command line or a seed file. A login goes straight through for the current player or one
 * named in advance; after a logout, an interactive bridge first fetches the player list and shows
 * a picker on the running scene. Each of these paths ends in loginWithPassword, which reads the
 * inner bridge's local user, so that user must be set before the call. When the picker cannot be
 * shown, the current player is signed in instead.
 */
#include "app/DevLoginBridge.h"

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Log.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/WidgetLookup.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace app {

namespace {

struct Player {
    std::string id;
    std::string name;
};

// The first players of the Graph development list that are people, not bots, and whose password
// is known (`canSignIn`); the current player is always among them.
std::vector<Player> readPlayers(const std::string& json, const std::string& current,
                                const std::function<bool(const std::string&)>& canSignIn) {
    std::vector<Player> players;
    rapidjson::Document doc;
    engine::json::parseQuietly(doc, json);
    const rapidjson::Value* data = engine::json::member(doc, "data");
    // Text that is not JSON, or has no "data" array, gives an empty list, which showPicker answers
    // by signing in the current player.
    if (!data || !data->IsArray()) {
        return players;
    }
    for (const auto& user : data->GetArray()) {
        const std::string id = engine::json::text(user, {"id"});
        const rapidjson::Value* bot = engine::json::member(user, "bot");
        // The current player needs no known password to be listed. An entry without a "bot" member
        // counts as a person.
        if (id.empty() || (bot && bot->IsTrue()) || (id != current && !canSignIn(id))) {
            continue;
        }
        // The cap does not apply to the current player, so the loop runs to the end of the data
        // and the list can grow past MAX_PLAYERS.
        if (static_cast<int>(players.size()) < DevLoginBridge::MAX_PLAYERS || id == current) {
            const std::string name = engine::json::text(user, {"name"});
            players.push_back({id, name.empty() ? id : name});
        }
    }
    return players;
}

// The picker as a layout: a dimmed screen, a card, one button per player.
std::string pickerLayout(const std::vector<Player>& players) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    const float rowHeight = 76.0f;
    // The card grows with its rows: three players give 130 + 3 * 76 = 358.
    const float cardHeight = 130.0f + rowHeight * static_cast<float>(players.size());
    auto text = [&](const char* key, const std::string& value) {
        w.Key(key);
        w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    };
    auto pair = [&](const char* key, double a, double b) {
        w.Key(key);
        w.StartArray();
        w.Double(a);
        w.Double(b);
        w.EndArray();
    };
    auto colour = [&](const char* key, int r, int g, int b) {
        w.Key(key);
        w.StartArray();
        w.Int(r);
        w.Int(g);
        w.Int(b);
        w.EndArray();
    };
    w.StartObject();
    w.Key("atlases");
    w.StartArray();
    w.String("ui/ui_atlas.json");
    w.EndArray();
    w.Key("root");
    w.StartObject();
    text("name", "dev_login_picker");
    pair("size", 600, 854);
    w.Key("touchEnabled");
    w.Bool(true);
    w.Key("background");
    w.StartObject();
    colour("color", 0, 0, 0);
    w.Key("opacity");
    w.Int(128);
    w.EndObject();
    w.Key("children");
    w.StartArray();
    w.StartObject();
    text("name", "kartu");
    // Half of the 600 x 854 root, so with the 0.5 anchor the card sits in the middle.
    pair("position", 300, 427);
    pair("anchor", 0.5, 0.5);
    pair("size", 460, cardHeight);
    w.Key("background");
    w.StartObject();
    w.Key("image");
    w.StartObject();
    text("frame", "BG_list_full.png");
    w.EndObject();
    w.Key("scale9");
    w.Bool(true);
    w.EndObject();
    w.Key("children");
    w.StartArray();
    w.StartObject();
    text("type", "TextBMFont");
    text("name", "judul");
    text("text", "Masuk sebagai");
    text("font", "Brenvia_fin/centrale_bold.fnt");
    text("alignment", "center");
    w.Key("scale");
    w.Double(0.7);
    pair("position", 230, cardHeight - 50);
    colour("color", 30, 53, 76);
    w.EndObject();
    for (std::size_t i = 0; i < players.size(); ++i) {
        w.StartObject();
        text("type", "Button");
        // showPicker finds the buttons by this prefix and index, so both places must build the
        // name alike.
        text("name", "pemain_" + std::to_string(i));
        // With three players the rows are at 238, 162 and 86. The last row is at 86 for any number
        // of players.
        pair("position", 230, cardHeight - 120 - rowHeight * static_cast<float>(i));
        pair("size", 400, 62);
        w.Key("normal");
        w.StartObject();
        text("frame", "kotak.png");
        w.EndObject();
        w.Key("scale9");
        w.Bool(true);
        colour("color", 47, 128, 237);
        w.Key("title");
        w.StartObject();
        // The writer escapes the name, so a quote or backslash in it cannot break the layout's
        // JSON.
        text("text", players[i].name);
        text("font", "Brenvia_fin/centrale_bold.fnt");
        w.Key("scale");
        w.Double(0.55);
        w.EndObject();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    w.EndArray();
    w.EndObject();
    w.EndObject();
    return buffer.GetString();
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here.
// _graphBase must come before _inner, and _inner before _firstUser, because the later one moves
// from the string the earlier one copies.
DevLoginBridge::DevLoginBridge(platform::HttpClient& http, platform::PostToMain postToMain,
                               std::string graphBase, std::string user, bool interactive,
                               std::string password, std::string seedFile)
    : _http(http), _graphBase(graphBase),
      _inner(http, std::move(postToMain), std::move(graphBase), user), _interactive(interactive),
      _firstUser(std::move(user)), _password(std::move(password)), _seedFile(std::move(seedFile)) {
}

// Returns an empty map when the file is absent, too large or not in the expected form, so callers
// treat all of these as no known passwords.
std::map<std::string, std::string> DevLoginBridge::readSeedFile(const std::string& path) {
    std::map<std::string, std::string> passwords;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return passwords;
    }
    // A seed file holds a few hundred players at most.
    constexpr std::size_t MAX_BYTES = 1 << 20;
    std::string text;
    // One byte more than the limit is asked for, so that a file of exactly 1048576 bytes is
    // accepted and a longer one is noticed without reading it all.
    text.resize(MAX_BYTES + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > MAX_BYTES) {
        engine::log("dev login: the password seed file is too large; it is not read");
        return passwords;
    }
    rapidjson::Document doc;
    engine::json::parseQuietly(doc, text);
    const rapidjson::Value* list = engine::json::member(doc, "passwords");
    if (!list || !list->IsObject()) {
        return passwords;
    }
    for (const auto& entry : list->GetObject()) {
        // Entries that are not strings are skipped; of two entries with the same id the later one
        // wins.
        if (entry.value.IsString()) {
            passwords[entry.name.GetString()] = entry.value.GetString();
        }
    }
    return passwords;
}

std::string DevLoginBridge::defaultSeedFile() {
    // A variable that is set but empty counts as unset. Without HOME the path starts at the
    // working directory.
    if (const char* file = std::getenv("BRENVIA_PASSWORDS_FILE"); file && *file) {
        return file;
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return std::string(data) + "/brenvia/dev-passwords.json";
    }
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/brenvia/dev-passwords.json";
}

void DevLoginBridge::loginWithPassword(const std::string& permissions, Callback callback) {
    const std::string& user = _inner.getLocalUser();
    // The configured password belongs to the first user only; any other player, or an empty
    // password, falls back to the seed file. The file is read anew each time, so edits to it count
    // at the next login.
    std::string password = user == _firstUser ? _password : "";
    if (password.empty()) {
        const auto seed = readSeedFile(_seedFile);
        if (auto it = seed.find(user); it != seed.end()) {
            password = it->second;
        }
    }
    // Set even when nothing was found, so that the previous player's password is not left for this
    // login.
    _inner.setPassword(password);
    _inner.login(permissions,
                 [this, callback = std::move(callback)](int code, const std::string& text) {
                     // The token listener runs before the caller's callback, so it already has the
                     // new token when the caller goes on.
                     if (code == 0 && _tokenListener) {
                         _tokenListener(_inner.getAccessToken());
                     }
                     if (callback) {
                         callback(code, text);
                     }
                 });
}

DevLoginBridge::~DevLoginBridge() {
    // The request's completion captures this, so it must not run once the bridge is gone.
    if (_playersRequest) {
        _http.cancel(_playersRequest);
    }
}

void DevLoginBridge::login(const std::string& permissions, Callback callback) {
    // A player named in advance takes precedence over the picker and is used for one login only,
    // since the exchange empties _nextUser.
    if (!_nextUser.empty()) {
        _inner.setLocalUser(std::exchange(_nextUser, ""));
    } else if (_loggedOut && _interactive) {
        pick(permissions, std::move(callback));
        return;
    }
    loginWithPassword(permissions, std::move(callback));
}

void DevLoginBridge::logout() {
    _inner.logout();
    // Nothing in these methods clears the flag, so each later interactive login goes to the picker
    // unless _nextUser is set.
    _loggedOut = true;
    if (_tokenListener) {
        _tokenListener("");
    }
}

void DevLoginBridge::pick(const std::string& permissions, Callback callback) {
    // Drops a list request still under way, so that two login attempts do not each open a picker.
    if (_playersRequest) {
        _http.cancel(_playersRequest);
    }
    _playersRequest = std::make_shared<platform::HttpRequest>();
    _playersRequest->url = _graphBase + "/dev/users";
    _playersRequest->method = platform::HttpMethod::Get;
    _playersRequest->headers = {"Accept: application/json"};
    _playersRequest->completion = [this, permissions, callback](platform::HttpRequest&,
                                                                platform::HttpResponse& response) {
        // Cleared first, so that a later pick or the destructor does not cancel a request that has
        // already finished.
        _playersRequest.reset();
        if (response.succeeded) {
            showPicker(response.body, permissions, callback);
        } else {
            loginWithPassword(permissions, callback);
        }
    };
    _http.send(_playersRequest);
}

void DevLoginBridge::showPicker(const std::string& playersJson, const std::string& permissions,
                                Callback callback) {
    // A player whose password is not in the seed file cannot be signed in from here: the
    // window has no text entry to ask for it.
    const auto seed = readSeedFile(_seedFile);
    // The first user also counts as known when a password was configured for it, even if the seed
    // file lacks that player.
    const std::vector<Player> players =
        readPlayers(playersJson, _inner.getLocalUser(), [&](const std::string& id) {
            return seed.count(id) > 0 || (id == _firstUser && !_password.empty());
        });
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    engine::ui::Widget* picker =
        players.empty() || !scene
            ? nullptr
            : engine::ui::LayoutLoader::loadString(pickerLayout(players), "dev login picker");
    if (!picker) {
        loginWithPassword(permissions, callback);
        return;
    }
    scene->addChild(picker, PICKER_Z_ORDER);
    for (std::size_t i = 0; i < players.size(); ++i) {
        engine::ui::Widget* button =
            engine::ui::seekWidgetByName(picker, "pemain_" + std::to_string(i));
        if (!button) {
            continue;
        }
        // The picker belongs to the scene: it goes when the login screen goes.
        button->addClickEventListener(
            [this, picker, id = players[i].id, permissions, callback](engine::ui::Widget*) {
                // Removing the picker can drop its last reference and destroy the button together
                // with this running lambda and its captures. The retain paired with autorelease
                // keeps them alive until the pool is next cleared.
                picker->retain();
                picker->autorelease();
                picker->removeFromParent();
                // Must come before loginWithPassword, which picks the password by the inner
                // bridge's local user.
                _inner.setLocalUser(id);
                loginWithPassword(permissions, callback);
            });
    }
}

} // namespace app
