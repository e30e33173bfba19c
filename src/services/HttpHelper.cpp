/*
 * Sends requests on behalf of owner nodes and follows each one to an answer, a retry or giving up.
 * addRequest builds, sends and files a request; onHttpCallback gets the finished one and either
 * runs the callback kept for its URL or passes it to retryLater, which resends through
 * retryDownload after a wait. Callback and owner are looked up by URL, while the owner lists hold
 * the requests themselves. Owners are plain pointers used as keys, so nothing here notices when
 * one is destroyed: its requests stay until they are deleted or destroy is called.
 */
#include "services/HttpHelper.h"

#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Scheduler.h"
#include "flow/Navigation.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/net/PercentEncode.h"
#include "platform/net/http/HttpClient.h"

#include <rapidjson/document.h>
#include <xxhash.h>

#include <algorithm>
#include <iterator>

namespace {

// Together with the request's address this names its retry timer, so retryLater and cancel must
// use the same key.
constexpr const char* RETRY_KEY = "http_retry";

platform::HttpClient* client() {
    return platform::services().http;
}

bool parseObject(const std::string& body, rapidjson::Document& doc) {
    return engine::json::parse(doc, body, "REST reply") && doc.IsObject();
}

// The callbacks read the text onHttpCallback has parsed (and logged when bad) already.
bool parseObjectQuietly(const std::string& body, rapidjson::Document& doc) {
    return engine::json::parseQuietly(doc, body) && doc.IsObject();
}

// A whole 2xx, or a whole 4xx but the nonce refusal, which a retry with a newer nonce can pass.
bool isAnswer(const platform::HttpResponse& response, const rapidjson::Document& doc,
              bool isObject) {
    const long status = response.statusCode;
    // Comes first, so that a reply cut short counts as a failure even with status 200.
    if (!response.complete) {
        return false;
    }
    if (status >= 200 && status <= 299) {
        return true;
    }
    if (status < 400 || status > 499) {
        return false;
    }
    // A 404, or a 403 with another error, is therefore an answer, while a 500 has already left as
    // a failure.
    return !(status == 403 && isObject &&
             engine::json::text(doc, {"error"}) == HttpHelper::NONCE_REFUSAL);
}

} // namespace

HttpHelper* HttpHelper::getInstance() {
    static HttpHelper instance;
    return &instance;
}

std::uint32_t HttpHelper::generateNonce(const std::string& text, std::uint32_t seed) {
    // The same text and seed give the same number, so under one seed a new nonce needs a new
    // _nonceSource.
    return XXH32(text.data(), text.size(), seed);
}

std::string HttpHelper::pathValue(const std::string& value) {
    return platform::percentEncode(value);
}

bool HttpHelper::readAnswer(const std::string& body, rapidjson::Document& doc,
                            std::initializer_list<const char*> required) {
    // The body is parsed into doc before the checks, so doc may be filled even when the result is
    // false; read it only after true.
    if (!parseObjectQuietly(body, doc) || engine::json::member(doc, "error")) {
        return false;
    }
    // With no required names all_of is true, so an object without "error" is enough.
    return std::all_of(required.begin(), required.end(),
                       [&doc](const char* key) { return engine::json::member(doc, key); });
}

bool HttpHelper::isRefusal(const std::string& body, std::initializer_list<const char*> required) {
    rapidjson::Document doc;
    return !readAnswer(body, doc, required);
}

HttpHelper::RequestPtr HttpHelper::makeRequest(const std::string& url, platform::HttpMethod method,
                                               bool nonce) {
    auto request = std::make_shared<Request>();
    request->url = url;
    request->method = method;
    request->headers = {JSON_HEADER};
    // The nonce is fixed when the request is built, which is why a retry builds a new request
    // instead of sending the old one again.
    if (nonce) {
        request->body =
            "{\"nonce\":\"" +
            std::to_string(generateNonce(_nonceSource, platform::Settings::current().nonceSeed)) +
            "\"}";
    }
    request->completion = [this](platform::HttpRequest& done, platform::HttpResponse& response) {
        onHttpCallback(done, response);
    };
    return request;
}

void HttpHelper::send(const RequestPtr& request) {
    if (client()) {
        client()->send(request);
    }
}

void HttpHelper::cancel(const RequestPtr& request) {
    // The timer is filed under the request's address, so it is removed while the request still
    // exists.
    engine::Director::getInstance()->getScheduler()->unschedule(RETRY_KEY, request.get());
    if (client()) {
        client()->cancel(request);
    }
    // A completion that comes in after this has nothing to call.
    request->completion = nullptr;
}

HttpHelper::RequestPtr HttpHelper::addRequest(const std::string& url, platform::HttpMethod method,
                                              engine::Node* owner, Callback callback, bool nonce) {
    RequestPtr request = makeRequest(url, method, nonce);
    send(request);
    // A second request for the same URL replaces the callback and owner, yet both requests stay in
    // their owners' lists. Whichever is answered, the newer callback runs.
    _callbackByUrl[url] = std::move(callback);
    _ownerByUrl[url] = owner;
    _requestByUrl[url] = request;
    _requestsByOwner[owner].push_back(request);
    return request;
}

HttpHelper::RequestPtr HttpHelper::find(const platform::HttpRequest& request) const {
    for (const auto& [owner, list] : _requestsByOwner) {
        for (const auto& candidate : list) {
            // The client hands back a plain reference; matching by address recovers the shared
            // pointer, and with it the retry count.
            if (candidate.get() == &request) {
                return candidate;
            }
        }
    }
    return nullptr;
}

void HttpHelper::onHttpCallback(platform::HttpRequest& done, platform::HttpResponse& response) {
    // Without a NUL, find returns npos and the whole body is kept.
    const std::string body = response.body.substr(0, response.body.find('\0'));
    rapidjson::Document doc;
    const bool isObject = parseObject(body, doc);
    if (!isAnswer(response, doc, isObject)) {
        // A request that no owner list holds cannot be retried, so it goes straight to the
        // no-connection screen.
        if (RequestPtr request = find(done)) {
            retryLater(request);
        } else {
            showNoConnectionScreen();
        }
        return;
    }
    if (isObject) {
        // Learned before the callback runs, so a request made inside the callback already uses the
        // new source.
        if (const rapidjson::Value* nonce = engine::json::stringAt(doc, {"nonce"})) {
            _nonceSource.assign(nonce->GetString(), nonce->GetStringLength());
        }
    }
    // An answer removes nothing: the request and its URL entries stay until they are deleted.
    auto it = _callbackByUrl.find(done.url);
    if (it != _callbackByUrl.end() && it->second) {
        // A copy: the callback may add or cancel requests of the same URL.
        Callback callback = it->second;
        callback(body);
    }
}

void HttpHelper::retryLater(const RequestPtr& request) {
    // With _maxRetry at 3, failures at counts 0, 1 and 2 wait 0.5, 1 and 2 seconds, and the
    // failure at count 3 is given up.
    if (request->retryCount >= _maxRetry) {
        _givenUp.push_back(request);
        showNoConnectionScreen();
        return;
    }
    constexpr std::size_t waits = std::size(RETRY_WAITS);
    // The index stops at the last entry, so a larger _maxRetry goes on waiting 2 seconds each
    // time.
    const float wait =
        RETRY_WAITS[std::min(static_cast<std::size_t>(request->retryCount), waits - 1)];
    // The request stays listed under its owner while it waits, so cancelling it also drops the
    // timer.
    engine::Director::getInstance()->getScheduler()->schedule(
        [this, weak = std::weak_ptr<Request>(request)](float) {
            // The timer holds only a weak pointer, so it does not keep a dropped request alive.
            if (RequestPtr waiting = weak.lock()) {
                retryDownload(waiting);
            }
        },
        request.get(), RETRY_KEY, wait, 0, wait, false);
}

void HttpHelper::retryDownload(const RequestPtr& old) {
    // The retry is listed under the URL's current owner, or under the null key when the URL has
    // none.
    auto ownerIt = _ownerByUrl.find(old->url);
    engine::Node* owner = ownerIt == _ownerByUrl.end() ? nullptr : ownerIt->second;
    auto& list = _requestsByOwner[owner];
    list.erase(std::remove(list.begin(), list.end(), old), list.end());
    const std::string url = old->url;
    const platform::HttpMethod method = old->method;
    const int retries = old->retryCount;
    // The old request is replaced, so it must not report a result any more.
    old->completion = nullptr;

    RequestPtr request = makeRequest(url, method, true);
    request->tag = "tag";
    // makeRequest starts at 0, so the count has to be carried over by hand.
    request->retryCount = retries + 1;
    send(request);
    // Only the request entry changes. The callback and owner entries stay, which is how the
    // retry's answer reaches the original callback.
    _requestByUrl[url] = request;
    _requestsByOwner[owner].push_back(request);
}

void HttpHelper::deleteRequest(const RequestPtr& request, engine::Node* owner) {
    if (!request || !owner) {
        return;
    }
    auto it = _requestsByOwner.find(owner);
    if (it == _requestsByOwner.end()) {
        return;
    }
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), request), list.end());
    forget(request);
    cancel(request);
}

void HttpHelper::deleteAllRequestsForObject(engine::Node* owner) {
    if (!owner) {
        return;
    }
    auto it = _requestsByOwner.find(owner);
    if (it == _requestsByOwner.end()) {
        return;
    }
    // The list is moved out and its entry erased first, so nothing that happens while cancelling
    // can change the vector being walked.
    std::vector<RequestPtr> list = std::move(it->second);
    _requestsByOwner.erase(it);
    for (const auto& request : list) {
        forget(request);
        cancel(request);
    }
}

void HttpHelper::forget(const RequestPtr& request) {
    // Otherwise the given-up list would go on holding a request that its owner has dropped.
    std::erase(_givenUp, request);
    // A later request of the same URL (a new screen asking what the old one asked) keeps its
    // callback.
    const auto latest = _requestByUrl.find(request->url);
    if (latest != _requestByUrl.end() && latest->second == request) {
        deleteMapsKeyByUrl(request->url);
    }
}

void HttpHelper::deleteMapsKeyByUrl(const std::string& url) {
    _callbackByUrl.erase(url);
    _ownerByUrl.erase(url);
    _requestByUrl.erase(url);
}

bool HttpHelper::isOwnerHasRequest(const RequestPtr& request, engine::Node* owner) const {
    auto it = _requestsByOwner.find(owner);
    return it != _requestsByOwner.end() &&
           std::find(it->second.begin(), it->second.end(), request) != it->second.end();
}

void HttpHelper::destroy() {
    for (auto& [owner, list] : _requestsByOwner) {
        for (const auto& request : list) {
            cancel(request);
        }
    }
    // The maps are emptied only after every listed request is cancelled. _nonceSource is kept, so
    // later requests go on from the last nonce learned.
    _requestsByOwner.clear();
    _requestByUrl.clear();
    _callbackByUrl.clear();
    _ownerByUrl.clear();
    _givenUp.clear();
    _noConnectionShown = false;
}

void HttpHelper::setConnectTimeout(int seconds) {
    if (client()) {
        client()->setConnectTimeout(seconds);
    }
}

void HttpHelper::setReadTimeout(int seconds) {
    if (client()) {
        client()->setReadTimeout(seconds);
    }
}

void HttpHelper::setDefaultTimeout() {
    setReadTimeout(30);
    setConnectTimeout(15);
}

void HttpHelper::checkConnection(std::function<void(const std::string&)> callback) {
    auto request = std::make_shared<platform::HttpRequest>();
    request->url = platform::Settings::current().connectionCheckUrl;
    request->method = platform::HttpMethod::Get;
    // This request is in none of the maps: it is not retried, and deleting an owner's requests
    // does not cancel it. Whatever the callback refers to must last until the reply.
    request->completion = [this, callback = std::move(callback)](platform::HttpRequest&,
                                                                 platform::HttpResponse& response) {
        if (response.succeeded) {
            callback(CHECK_CONNECTION_SUCCESS);
            return;
        }
        // Only -1 brings up the screen; a failure with another status is just reported to the
        // callback.
        if (response.statusCode == -1) {
            showNoConnectionScreen();
        }
        callback(CHECK_CONNECTION_FAILED);
    };
    if (client()) {
        client()->send(request);
    } else {
        // With no client the callback runs before checkConnection returns.
        showNoConnectionScreen();
        callback(CHECK_CONNECTION_FAILED);
    }
}

void HttpHelper::showNoConnectionScreen() {
    if (_noConnectionShown) {
        return;
    }
    // A push that returns false leaves the flag clear, so the next failure tries again.
    _noConnectionShown = navigation::push(navigation::Route::NoConnection);
}

bool HttpHelper::retryGivenUp() {
    // Taken into a local list, so a request given up during the loop lands in _givenUp and not in
    // the list being walked.
    const std::vector<RequestPtr> givenUp = std::move(_givenUp);
    _givenUp.clear();
    bool sent = false;
    for (const RequestPtr& request : givenUp) {
        const auto owner = _ownerByUrl.find(request->url);
        // Skips a request whose URL entry is gone or now belongs to an owner that does not list
        // it. It is not put back into _givenUp, so it is not offered again.
        if (owner == _ownerByUrl.end() || !isOwnerHasRequest(request, owner->second)) {
            continue;
        }
        // The retry counts from 0 again.
        request->retryCount = -1;
        retryDownload(request);
        sent = true;
    }
    return sent;
}
