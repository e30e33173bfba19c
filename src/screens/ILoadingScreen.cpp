/*
 * Keeps at most one overlay: startLoading does nothing while _loadingLayer is set, so
 * finishLoading must empty it before another can appear.
 */
#include "screens/ILoadingScreen.h"

void ILoadingScreen::startLoading(engine::Node* parent) {
    if (_loadingLayer || !parent) {
        return;
    }
    _loadingLayer.reset(LoadingLayer::create());
    if (_loadingLayer) {
        parent->addChild(_loadingLayer.get(), LOADING_Z_ORDER);
    }
}

void ILoadingScreen::finishLoading() {
    if (_loadingLayer) {
        _loadingLayer->removeFromParentAndCleanup(true);
    }
    _loadingLayer.reset();
}
