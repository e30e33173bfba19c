#pragma once

#include "engine/2d/Node.h"
#include "ui/TouchableSprite.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {
class ClippingNode;
class Sprite;
} // namespace engine

namespace platform {
struct HttpRequest;
struct HttpResponse;
} // namespace platform

// A picture from a URL: found in the texture cache under its URL, or shown as a placeholder while
// it downloads (retried a few times), then cached, optionally saved, and reported to the owner.
// It can clip the picture to the placeholder's shape and draw a ring over it.
class RemoteSprite : public engine::Node {
public:
    using LoadedCallback = std::function<void(RemoteSprite*)>;
    using TouchCallback = TouchableSprite::TouchCallback;

    static RemoteSprite* createWithURL(const std::string& url, const std::string& templateName,
                                       bool clip, LoadedCallback onLoaded, int ringSize,
                                       bool downloadNow, bool touchable,
                                       TouchCallback touchCallback, const std::string& saveFolder);
    ~RemoteSprite() override;

    void reDownload(const std::string& url, const std::string& templateName,
                    LoadedCallback onLoaded, TouchCallback touchCallback, bool downloadNow);
    void recycle();
    void setRetryLimit(int limit) { _retryLimit = limit; }
    bool isDownloaded() const;
    bool getIsDownloading() const { return _isDownloading; }
    bool getCreateFromCache() const { return _createFromCache; }
    engine::Sprite* getStencil() const { return _stencil; }
    engine::ClippingNode* getClippingNode() const { return _clippingNode; }
    engine::Sprite* fotoSprite() const { return _fotoSprite; }
    void downloadFailed();
    void imageReceivedCallback(platform::HttpRequest& request, platform::HttpResponse& response);

    // The name a picture is saved under: the URL's last path part when it is a plain file name.
    static bool saveName(const std::string& url, std::string& name);

private:
    void initContentSprite(bool downloadNow);
    void refreshAndDownloadInternal();
    void cancelRequest();
    // Shows the template (an image file, else a sprite frame); false when neither loads.
    bool showTemplate(engine::Sprite* sprite) const;
    // A clipped picture is drawn as wide as the placeholder whose shape clips it, whatever its
    // own size and however it arrived (cache, download, a reused sprite); others at their size.
    void fitToPlaceholder();
    void save(const std::string& bytes) const;

    std::string _url;
    std::string _templateName;
    bool _clip = false;
    std::string _saveFolder;
    LoadedCallback _onLoaded;
    std::shared_ptr<platform::HttpRequest> _request;
    int _failCount = 0;
    int _retryLimit = 3;
    engine::Sprite* _fotoSprite = nullptr;
    engine::ClippingNode* _clippingNode = nullptr;
    engine::Sprite* _stencil = nullptr;
    bool _createFromCache = false;
    bool _isDownloading = false;
};
