/*
 * Runs the friend list screen without a network: one class answers its Graph requests from
 * generated people, another its photo requests from files read at construction. Both queue their
 * answers on the director's main thread, so nothing completes inside the call that asked for it,
 * and frames must be advanced for replies to arrive. FriendListSetup installs both as global
 * services, starts the scene and steps frames until the list reports itself loaded. Director,
 * services and row pools are shared by the whole process, so only one setup can be in use at a
 * time.
 */
#include "FriendListSetup.h"

#include "app/ScreenRoutes.h"
#include "core/World.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "flow/Navigation.h"
#include "platform/Services.h"
#include "platform/net/http/HttpResponse.h"
#include "screens/FriendListState.h"
#include "ui/FriendItemContainer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

const char* const FIRST_NAMES[] = {"Budi",   "Sari", "Agus", "Dewi",  "Rudi", "Putri",
                                   "Andi",   "Rina", "Eko",  "Wulan", "Joko", "Maya",
                                   "Hendra", "Lina", "Bayu", "Citra"};
const char* const LAST_NAMES[] = {"Santoso", "Wijaya",   "Lestari",  "Pratama", "Saputra",
                                  "Hidayat", "Kusuma",   "Nugroho",  "Siregar", "Halim",
                                  "Purnama", "Setiawan", "Rahmawati"};

std::string pictureUrl(const std::string& id) {
    return "http://pictures.local/brenvia/fb/" + id + ".png";
}

void post(std::function<void()> function) {
    engine::Director::getInstance()->performInMainThread(std::move(function));
}

} // namespace

GeneratedGraph::GeneratedGraph(int playing, int invitable) {
    const int firsts = static_cast<int>(std::size(FIRST_NAMES));
    const int lasts = static_cast<int>(std::size(LAST_NAMES));
    for (int i = 0; i < playing + invitable; ++i) {
        // The last name shifts with each round of first names, so a full name repeats only after
        // 16 x 13 = 208 friends: friend 0 takes last name 0, friend 16 takes (80 + 1) % 13 = 3.
        // The ids stay unique throughout.
        Person person{std::to_string(2000000 + i), std::string(FIRST_NAMES[i % firsts]) + " " +
                                                       LAST_NAMES[(i * 5 + i / firsts) % lasts]};
        (i < playing ? _playing : _invitable).push_back(std::move(person));
    }
}

void GeneratedGraph::login(const std::string&, Callback callback) {
    later(std::move(callback), 0, R"({"status":"logged_in"})");
}

int GeneratedGraph::later(Callback callback, int code, std::string reply) {
    const int id = ++_lastId;
    _pending[id] = std::move(callback);
    // The callback is looked up by id when the turn comes, so erasing its entry before then
    // cancels the answer.
    post([this, id, code, reply = std::move(reply)] {
        auto it = _pending.find(id);
        if (it == _pending.end()) {
            return;
        }
        // Moved out and erased before the call, because the callback may start or delete requests
        // and so change the map.
        Callback callback = std::move(it->second);
        _pending.erase(it);
        callback(code, reply);
    });
    return id;
}

std::string GeneratedGraph::pageOf(const std::vector<Person>& people, const std::string& path,
                                   const Params& params) const {
    const auto number = [&](const char* key, int fallback) {
        const auto it = params.find(key);
        return it == params.end() ? fallback : std::stoi(it->second);
    };
    // A negative offset counts as 0 and one past the end gives an empty page.
    const std::size_t start =
        std::min(people.size(), static_cast<std::size_t>(std::max(0, number("offset", 0))));
    const std::size_t end = std::min(
        people.size(), start + static_cast<std::size_t>(std::min(number("limit", 25), PAGE_SIZE)));
    std::ostringstream out;
    out << R"({"data":[)";
    for (std::size_t i = start; i < end; ++i) {
        out << (i == start ? "" : ",") << R"({"id":")" << people[i].id << R"(","name":")"
            << people[i].name << R"(","picture":{"data":{"url":")" << pictureUrl(people[i].id)
            << R"("}}})";
    }
    out << "]";
    // Only an unfinished list names a next page, and that is how a reader knows to stop. With 1200
    // people, offset 500 and limit 500 the page ends at 1000 and points there; the page from 1000
    // ends at 1200 and has no link.
    if (end < people.size()) {
        out << R"(,"paging":{"next":"http://graph.local/graph)" << path << "?limit=" << PAGE_SIZE
            << "&offset=" << end << R"("})";
    }
    out << "}";
    return out.str();
}

int GeneratedGraph::api(const std::string& path, const Params& params, Callback callback) {
    if (path == "/me/friends") {
        return later(std::move(callback), 0, pageOf(_playing, path, params));
    }
    if (path == "/me/invitable_friends") {
        return later(std::move(callback), 0, pageOf(_invitable, path, params));
    }
    // Other paths succeed with an empty list instead of failing.
    return later(std::move(callback), 0, R"({"data":[]})");
}

int GeneratedGraph::appRequest(const Params&, Callback callback) {
    // Requests are answered with code 1 and no body, unlike the 0 of the other replies.
    return later(std::move(callback), 1, "");
}

void GeneratedGraph::deleteRequestCallbacks(const std::vector<int>& requestIds) {
    for (int id : requestIds) {
        _pending.erase(id);
    }
}

PictureServer::PictureServer() {
    for (int n = 1; n <= 16; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "/devserver/content/fb/fb_profile_%02d.png", n);
        std::ifstream file(std::string(BRENVIA_SOURCE_DIR) + name, std::ios::binary);
        // A file that cannot be opened still takes its slot, as an empty string, which send
        // answers with 404.
        _pictures.emplace_back(std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>());
    }
}

void PictureServer::send(std::shared_ptr<platform::HttpRequest> request) {
    ++_sent;
    // Hashing the address gives one address the same picture throughout a run. The reference stays
    // valid for the posted function because the list is filled only in the constructor.
    const std::string& bytes = _pictures[std::hash<std::string>()(request->url) % _pictures.size()];
    post([request, &bytes] {
        // Checked on delivery, not on sending, since cancel works by clearing the completion in
        // between.
        if (auto completion = request->completion) {
            platform::HttpResponse response;
            response.succeeded = !bytes.empty();
            response.statusCode = bytes.empty() ? 404 : 200;
            response.body = bytes;
            response.tag = request->tag;
            completion(*request, response);
        }
    });
}

void PictureServer::cancel(const std::shared_ptr<platform::HttpRequest>& request) {
    request->completion = nullptr;
}

FriendListSetup::FriendListSetup(int playing, int invitable) : _graph(playing, invitable) {
    // Rows left in the pool by an earlier setup would be counted by rowsMade, so the pool starts
    // empty.
    FriendItemContainer::purgePools();
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    engine::View* view = engine::View::create("friend_list", {600.0f, 854.0f});
    view->setDesignResolutionSize(600.0f, 854.0f, engine::ResolutionPolicy::NoBorder);
    director->setView(view);
    director->setRenderer(&_renderer);
    engine::FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) +
                                                      "/resources");
    // These point at members of this object; the destructor sets them back to null.
    platform::services().facebook = &_graph;
    platform::services().http = &_pictures;
    World::getInstance()->init();
    navigation::clearRoutes();
    registerScreenRoutes();
    director->runWithScene(FriendListState::createScene());

    // Answers take further turns to arrive, so the scene gets up to 600 frames. _screen is set
    // only once everything is loaded, which is what ready() reports.
    for (int frames = 0; frames < 600; ++frames) {
        frame();
        for (engine::Node* node : director->getRunningScene()->getChildren()) {
            if (auto* screen = dynamic_cast<FriendListState*>(node);
                screen && screen->isAllLoaded()) {
                _screen = screen;
            }
        }
        if (_screen) {
            break;
        }
    }
    if (!_screen) {
        std::fprintf(stderr, "friend list: %d + %d friends did not load\n", playing, invitable);
        return;
    }
    // The list scrolls to its top within 0.1 s.
    for (int frames = 0; frames < 12; ++frames) {
        frame();
    }
}

FriendListSetup::~FriendListSetup() {
    FriendItemContainer::purgePools();
    engine::Director::getInstance()->reset();
    navigation::clearRoutes();
    platform::services().facebook = nullptr;
    platform::services().http = nullptr;
}

void FriendListSetup::frame() {
    engine::Director* director = engine::Director::getInstance();
    // Advances by the fixed interval, not by measured time, so a run takes the same steps on a
    // slow machine.
    director->advance(director->getAnimationInterval());
}

std::size_t FriendListSetup::rowsMade() const {
    std::size_t rows = FriendItemContainer::friendItemPoolSize();
    // Needs a loaded list, as _screen is null otherwise. A container without content holds no row
    // and adds nothing.
    for (const FriendItemContainer* container : _screen->getContainers()) {
        rows += container->getContent() ? 1 : 0;
    }
    return rows;
}
