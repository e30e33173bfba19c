#pragma once

#include "engine/2d/MotionSnap.h"
#include "engine/2d/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/texture/SpriteFrame.h"
#include "engine/texture/Texture2D.h"

#include <string>

namespace engine {

// A textured rectangle: a region of a texture (texture pixels, origin at the region's
// top-left pixel) drawn over its content size, one point per pixel; content size = region
// size. Its displayed colour multiplies the texture's, its displayed opacity scales it.
class Sprite : public Node {
public:
    static Sprite* create();
    // The picture at `file` through the texture cache; null when it cannot be loaded.
    static Sprite* create(const std::string& file);
    static Sprite* create(const std::string& file, const Rect& rect);
    // A null texture gives a sprite that draws nothing until it gets one.
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // Null (and one error line) for an unknown frame name.
    static Sprite* createWithSpriteFrameName(const std::string& name);

    bool init() override;
    bool init(const std::string& file);
    bool init(const std::string& file, const Rect& rect);
    bool init(Texture2D* texture);
    bool init(Texture2D* texture, const Rect& rect);
    bool init(SpriteFrame* frame);

    // The whole texture becomes the region.
    virtual void setTexture(Texture2D* texture);
    // The picture at `file` through the texture cache; false leaves the sprite unchanged.
    bool setTexture(const std::string& file);
    Texture2D* getTexture() const { return _texture.get(); }
    // Also sets the content size to the region's size.
    virtual void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return _rect; }
    virtual void setSpriteFrame(SpriteFrame* frame);
    // False (and one error line) for an unknown frame name.
    bool setSpriteFrame(const std::string& name);
    // The frame last set, or null after a texture or region change.
    SpriteFrame* getSpriteFrame() const { return _frame.get(); }

    // Mirror the picture inside the content box.
    void setFlippedX(bool flipped) { _flippedX = flipped; }
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool flipped) { _flippedY = flipped; }
    bool isFlippedY() const { return _flippedY; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

private:
    RefPtr<Texture2D> _texture;
    RefPtr<SpriteFrame> _frame;
    Rect _rect;
    bool _flippedX = false;
    bool _flippedY = false;
    MotionSnap _snap;
};

} // namespace engine
