/*
 * Wraps a single picture as a widget and keeps its size and colour in step with the widget's own.
 * The picture is created in init, and the other methods use it unchecked, so init must have
 * succeeded first.
 */
#include "engine/ui/ImageView.h"

#include "engine/base/Create.h"

namespace engine::ui {

ImageView* ImageView::create() {
    return createInstance<ImageView>();
}

ImageView* ImageView::create(const std::string& name, ImageSource source) {
    ImageView* view = create();
    return view && view->loadTexture(name, source) ? view : nullptr;
}

bool ImageView::init() {
    if (!Widget::init()) {
        return false;
    }
    _picture.reset(Picture::create());
    return static_cast<bool>(_picture);
}

bool ImageView::loadTexture(const std::string& name, ImageSource source) {
    if (!_picture->load(name, source)) {
        return false;
    }
    // Each successful load resets the widget to the picture's original size, replacing a size set
    // earlier. The picture is then sized directly, without relying on onSizeChanged.
    setContentSize(_picture->getOriginalSize());
    _picture->setContentSize(getContentSize());
    return true;
}

void ImageView::setColor(const Color3B& color) {
    Widget::setColor(color);
    _picture->setColor(color);
}

void ImageView::draw(Renderer& renderer, const AffineTransform& transform) {
    drawPart(_picture.get(), renderer, transform);
}

} // namespace engine::ui
