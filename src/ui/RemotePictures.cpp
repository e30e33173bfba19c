/*
 * Gets topic icons and profile photos from the nearest place that has them, falling back to a
 * RemoteSprite for the download. Icons are looked for on disk and end up in the texture cache,
 * with the result told through a return value and a callback; photos are looked for in the cache
 * and returned as a node ready to be placed.
 */
#include "ui/RemotePictures.h"

#include "core/SafeName.h"
#include "core/World.h"
#include "engine/2d/ClippingNode.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/image/Image.h"
#include "engine/platform/FileUtils.h"
#include "engine/texture/TextureCache.h"
#include "services/FacebookHelper.h"

namespace remote_pictures {
namespace {

// Reported like a download that gave up: on the next frame (the callers count the download only
// after this returns), with a remote image that has no picture.
void reportFailedIcon(std::function<void(RemoteSprite*)> onLoaded) {
    // Created with downloadNow off and without a callback, so it sends no request and reports
    // nothing itself. The lambda's RefPtr copy keeps it alive until the next frame has used it.
    engine::RefPtr<RemoteSprite> failed(
        RemoteSprite::createWithURL("", "", false, nullptr, 0, false, false, nullptr, ""));
    engine::Director::getInstance()->performInMainThread([failed, onLoaded = std::move(onLoaded)] {
        if (onLoaded) {
            onLoaded(failed.get());
        }
    });
}

} // namespace

bool loadIconExternal(const std::string& iconName, std::function<void(RemoteSprite*)> onLoaded) {
    const World* world = World::getInstance();
    // Checked before the name is joined to any path or URL.
    if (!safename::isFileName(iconName)) {
        engine::log("topic icon: refused a name that is not a plain file name");
        reportFailedIcon(std::move(onLoaded));
        return false;
    }
    const std::string localFile = world->_iconLocalPath + iconName;
    const std::string url = world->_iconServerPath + iconName;
    const std::string key = world->_iconFolder + iconName;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (files->isFileExist(localFile)) {
        engine::Image image;
        // A file that exists but cannot be decoded is not an error here: control falls through and
        // the icon is downloaded again.
        if (image.loadFromFile(localFile)) {
            engine::TextureCache::getInstance()->addImage(std::move(image), key);
            return true;
        }
    }
    // The download runs in the running scene; without one there is nothing to hold it.
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene) {
        reportFailedIcon(std::move(onLoaded));
        return false;
    }
    RemoteSprite* icon = RemoteSprite::createWithURL(url, "", false, std::move(onLoaded), 0, true,
                                                     false, nullptr, world->_iconLocalPath);
    // The sprite is there only to carry the download, so it stays hidden. If the scene goes and
    // nothing else holds the sprite, its destructor cancels the request and the callback does not
    // run.
    icon->setVisible(false);
    scene->addChild(icon);
    return false;
}

engine::Node* loadProfilePicture(const std::string& url, int photoSize, bool ring) {
    // Any size other than LARGE is treated as small.
    const bool large = photoSize == FacebookHelper::LARGE;
    const float diameter = large ? 86.0f : 50.0f;
    const char* placeholder = large ? "sample_ingame.png" : "sample_friend_list.png";

    engine::Texture2D* cached = engine::TextureCache::getInstance()->getTextureForKey(url);
    if (!cached) {
        // For a small photo the ring value 54 also makes RemoteSprite scale its stencil to 50, the
        // diameter the cached branch below uses.
        return RemoteSprite::createWithURL(
            url, placeholder, true, [](RemoteSprite*) {}, ring ? 54 : 0, true, false, nullptr, "");
    }
    auto scaledToDiameter = [diameter](engine::Sprite* sprite) {
        const float width = sprite->getContentSize().width;
        if (width > 0.0f) {
            // A picture 200 wide shown at diameter 50 gets scale 0.25. Only the width is measured,
            // and a zero width is left unscaled to avoid dividing by it.
            sprite->setScale(diameter / width);
        }
        return sprite;
    };
    engine::Node* node = engine::Node::create();
    engine::Sprite* stencil = engine::Sprite::createWithSpriteFrameName(placeholder);
    engine::ClippingNode* clip =
        engine::ClippingNode::create(stencil ? scaledToDiameter(stencil) : nullptr);
    // The threshold makes the clip follow the placeholder's alpha, so the photo takes its round
    // shape and not its rectangle.
    clip->setAlphaThreshold(0.05f);
    clip->addChild(scaledToDiameter(engine::Sprite::createWithTexture(cached)));
    node->addChild(clip);
    if (ring) {
        if (engine::Sprite* ringSprite =
                engine::Sprite::createWithSpriteFrameName("ring_foto_54_for_50px.png")) {
            // Added beside the clipping node and after it, so the ring is drawn over the photo and
            // is not clipped itself.
            node->addChild(ringSprite);
        }
    }
    return node;
}

} // namespace remote_pictures
