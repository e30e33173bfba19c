#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Color.h"
#include "engine/base/RefPtr.h"
#include "engine/texture/Texture2D.h"

#include <memory>
#include <string>

namespace engine {

class RendererTexture;

// An offscreen picture of width × height points (one pixel per point, rows top first) drawn
// with the director's renderer: begin(), draw nodes or the running scene, end(). It starts
// transparent and keeps what was drawn until cleared. Its sprite, a child covering the node's
// content box, shows the picture.
class RenderTexture : public Node {
public:
    // Null (and one error line) without a renderer on the director or with a size below 1.
    static RenderTexture* create(int width, int height);
    using Node::init;
    bool init(int width, int height);

    // Drawing goes into the picture, design point (x, y) at pixel (x, height - y), until end().
    void begin();
    void beginWithClear(const Color4B& color);
    void end();
    // Fills the whole picture at once (outside begin/end too).
    void clear(const Color4B& color);
    // Draws `node` and its subtree as they stand in their tree (from the parent's world
    // transform). Only between begin() and end().
    void drawNode(Node* node);
    void drawRunningScene();

    Sprite* getSprite() const { return _sprite.get(); }
    Texture2D* getTexture() const { return _texture.get(); }
    // The current pixels.
    Image newImage() const;
    // A relative path goes into the writable folder.
    bool saveToFile(const std::string& path) const;

private:
    Renderer* activeRenderer() const;

    std::shared_ptr<RendererTexture> _target;
    const Renderer* _renderer = nullptr;
    RefPtr<Texture2D> _texture;
    RefPtr<Sprite> _sprite;
    bool _drawing = false;
};

} // namespace engine
