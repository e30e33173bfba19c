/*
 * Shows a picture from the texture cache or, failing that, a placeholder while an HTTP request
 * fetches it. createWithURL and reDownload both go through initContentSprite, which chooses
 * between the two; a reply then either caches, saves, shows and reports the picture, or is counted
 * as a failure and retried up to the limit. A sprite tracks a single request, and that request's
 * completion points back at the sprite, so it has to be detached before the sprite goes away. The
 * owner's callback also runs after the last failure, so it must check isDownloaded() before
 * relying on the picture.
 */
#include "ui/RemoteSprite.h"

#include "core/SafeName.h"
#include "core/Tools.h"
#include "engine/2d/ClippingNode.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Create.h"
#include "engine/base/Log.h"
#include "engine/image/Image.h"
#include "engine/platform/FileUtils.h"
#include "engine/texture/SpriteFrameCache.h"
#include "engine/texture/TextureCache.h"
#include "platform/Services.h"
#include "platform/net/http/HttpClient.h"
#include "platform/net/http/HttpRequest.h"

namespace {

constexpr float STENCIL_ALPHA_THRESHOLD = 0.05f;

platform::HttpClient* client() {
    return platform::services().http;
}

const char* ringFrame(int ringSize) {
    switch (ringSize) {
    case 54:
        return "ring_foto_54_for_50px.png";
    case 86:
        return "ring_foto_86.png";
    // Any other size means no ring, which is not an error.
    default:
        return nullptr;
    }
}

} // namespace

RemoteSprite* RemoteSprite::createWithURL(const std::string& url, const std::string& templateName,
                                          bool clip, LoadedCallback onLoaded, int ringSize,
                                          bool downloadNow, bool touchable,
                                          TouchCallback touchCallback,
                                          const std::string& saveFolder) {
    RemoteSprite* node = engine::createInstance<RemoteSprite>();
    if (!node) {
        return nullptr;
    }
    node->_url = url;
    node->_templateName = templateName;
    node->_onLoaded = std::move(onLoaded);
    node->_clip = clip;
    node->_saveFolder = saveFolder;
    node->_createFromCache = false;

    // The kind of sprite is settled here for good: a touch callback passed later to reDownload
    // takes effect only if the sprite was created touchable.
    if (touchable) {
        TouchableSprite* sprite = TouchableSprite::create();
        if (touchCallback) {
            sprite->addEvents(std::move(touchCallback));
        }
        node->_fotoSprite = sprite;
    } else {
        node->_fotoSprite = engine::Sprite::create();
    }

    // Without a template there is no shape to clip to, so clip alone has no effect; _stencil then
    // stays null and the picture keeps its own size.
    if (clip && !templateName.empty()) {
        node->_stencil = engine::Sprite::create();
        node->showTemplate(node->_stencil);
        node->_clippingNode = engine::ClippingNode::create(node->_stencil);
        node->_clippingNode->setAlphaThreshold(STENCIL_ALPHA_THRESHOLD);
        node->addChild(node->_clippingNode);
        node->_clippingNode->addChild(node->_fotoSprite);
        if (const char* ring = ringFrame(ringSize)) {
            if (engine::Sprite* ringSprite = engine::Sprite::createWithSpriteFrameName(ring)) {
                node->addChild(ringSprite);
            }
            const float width = node->_stencil->getContentSize().width;
            if (ringSize == 54 && width > 0.0f) {
                // A placeholder 54 wide gets a scale of about 0.93, which leaves the clipped photo
                // just inside its ring.
                node->_stencil->setScale(50.0f / width);
            }
        }
    } else {
        node->addChild(node->_fotoSprite);
    }
    // If the URL is already cached, onLoaded runs in here, before the caller has received the
    // returned pointer; a callback should use its argument instead.
    node->initContentSprite(downloadNow);
    return node;
}

RemoteSprite::~RemoteSprite() {
    cancelRequest();
}

bool RemoteSprite::showTemplate(engine::Sprite* sprite) const {
    if (_templateName.empty()) {
        return false;
    }
    // A file that exists but gives no texture still falls through to the sprite frame of the same
    // name.
    if (engine::FileUtils::getInstance()->isFileExist(_templateName) &&
        sprite->setTexture(_templateName)) {
        return true;
    }
    engine::SpriteFrame* frame =
        engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(_templateName);
    if (!frame) {
        return false;
    }
    sprite->setSpriteFrame(frame);
    return true;
}

void RemoteSprite::initContentSprite(bool downloadNow) {
    _isDownloading = false;
    if (engine::Texture2D* cached = engine::TextureCache::getInstance()->getTextureForKey(_url)) {
        _fotoSprite->setTexture(cached);
        fitToPlaceholder();
        // Set before the callback, so that the owner can ask getCreateFromCache() inside it.
        _createFromCache = true;
        if (_onLoaded) {
            _onLoaded(this);
        }
        return;
    }
    if (!showTemplate(_fotoSprite)) {
        // Otherwise a reused sprite would go on showing its previous picture.
        _fotoSprite->setTexture(nullptr);
    }
    fitToPlaceholder();
    // With downloadNow off the placeholder stays until reDownload is called with it on.
    if (downloadNow) {
        refreshAndDownloadInternal();
    }
    _createFromCache = false;
}

void RemoteSprite::cancelRequest() {
    if (_request) {
        if (client()) {
            client()->cancel(_request);
        }
        // The client may still share the request, and its completion captures a raw pointer to
        // this sprite; clearing it keeps a late reply from calling into a destroyed or reused one.
        _request->completion = nullptr;
        _request.reset();
    }
}

void RemoteSprite::refreshAndDownloadInternal() {
    cancelRequest();
    auto request = std::make_shared<platform::HttpRequest>();
    request->url = _url;
    request->method = platform::HttpMethod::Get;
    // The failure count sets the attempts apart: for a URL ending in p.png the first tag ends in
    // p.png0 and the first retry's in p.png1.
    request->tag = _url + std::to_string(_failCount);
    request->completion = [this](platform::HttpRequest& done, platform::HttpResponse& response) {
        imageReceivedCallback(done, response);
    };
    // Stored before sending, so that even a reply delivered during send finds the request in place
    // to release.
    _request = request;
    _isDownloading = true;
    if (client()) {
        client()->send(request);
    }
}

void RemoteSprite::imageReceivedCallback(platform::HttpRequest&, platform::HttpResponse& response) {
    engine::Image image;
    // A reply that arrives but does not decode as an image counts as a failed attempt, just like a
    // failed transfer.
    if (!response.succeeded ||
        !image.loadFromMemory(reinterpret_cast<const std::uint8_t*>(response.body.data()),
                              response.body.size(), "remote picture")) {
        downloadFailed();
        return;
    }
    _failCount = 0;
    _request.reset();
    engine::Texture2D* texture =
        engine::TextureCache::getInstance()->addImage(std::move(image), _url);
    if (!_saveFolder.empty()) {
        // The bytes are saved as they were received, not encoded again from the decoded image.
        save(response.body);
    }
    _fotoSprite->setTexture(texture);
    // Has to follow setTexture, since the scale depends on the new picture's width.
    fitToPlaceholder();
    if (_onLoaded) {
        _onLoaded(this);
    }
    _isDownloading = false;
}

// A picture 200 wide behind a placeholder 100 wide gets scale 0.5. With no stencil, or when either
// width is zero, the scale returns to 1, which also clears the one left by an earlier picture.
void RemoteSprite::fitToPlaceholder() {
    float scale = 1.0f;
    if (_stencil) {
        const float placeholder = _stencil->getContentSize().width;
        const float picture = _fotoSprite->getContentSize().width;
        if (placeholder > 0.0f && picture > 0.0f) {
            scale = placeholder / picture;
        }
    }
    _fotoSprite->setScale(scale);
}

bool RemoteSprite::saveName(const std::string& url, std::string& name) {
    // The output is overwritten even when the result is false, so callers must test the result
    // before using the name.
    name = Tools::getInstance()->getFileName(url);
    return safename::isFileName(name);
}

void RemoteSprite::save(const std::string& bytes) const {
    std::string name;
    if (!saveName(_url, name)) {
        engine::log("remote picture: not saved, its address does not end in a plain file name");
        return;
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    std::string folder = _saveFolder;
    // back() needs a non-empty folder; imageReceivedCallback checks that before calling save.
    if (folder.back() != '/') {
        folder += '/';
    }
    // The file is written only once the folder exists. A failure is just logged, because the
    // picture is already in the texture cache and can still be shown.
    if (!files->createDirectory(folder) || !files->writeStringToFile(bytes, folder + name)) {
        engine::log("remote picture: could not save it in the picture folder");
    }
}

void RemoteSprite::downloadFailed() {
    ++_failCount;
    _request.reset();
    // With the limit at 3, failures one to three each start a new request at once and the fourth
    // gives up, so a picture is asked for at most four times. On giving up, the callback gets the
    // sprite still showing its placeholder.
    if (_failCount > _retryLimit) {
        if (_onLoaded) {
            _onLoaded(this);
        }
        return;
    }
    refreshAndDownloadInternal();
}

// Readies the sprite for reuse: a limit changed through setRetryLimit returns to its default and a
// pending reply is dropped, while the URL, the picture and the callbacks stay until reDownload.
void RemoteSprite::recycle() {
    _retryLimit = 3;
    cancelRequest();
}

void RemoteSprite::reDownload(const std::string& url, const std::string& templateName,
                              LoadedCallback onLoaded, TouchCallback touchCallback,
                              bool downloadNow) {
    // The loaded callback is replaced even by an empty one, whereas an empty touch callback, URL
    // or template name leaves the earlier value in force.
    _onLoaded = std::move(onLoaded);
    if (touchCallback) {
        if (auto* touchable = dynamic_cast<TouchableSprite*>(_fotoSprite)) {
            touchable->addEvents(std::move(touchCallback));
        }
    }
    if (!url.empty()) {
        _url = url;
    }
    if (!templateName.empty()) {
        _templateName = templateName;
    }
    initContentSprite(downloadNow);
    // Gives a sprite that had used up its retries a full set for the replies still to come.
    _failCount = 0;
}

bool RemoteSprite::isDownloaded() const {
    // Asks the cache, not this sprite's own history, so it is also true when another sprite
    // fetched the same URL.
    return engine::TextureCache::getInstance()->getTextureForKey(_url) != nullptr;
}
