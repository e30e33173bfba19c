#pragma once

#include "engine/base/RefPtr.h"
#include "screens/LoadingLayer.h"

// Mix-in of screens that cover themselves with the loading overlay while they wait; at most
// one overlay at a time.
class ILoadingScreen {
public:
    static constexpr int LOADING_Z_ORDER = 10000;

    virtual ~ILoadingScreen() = default;
    // Adds a new overlay to `parent` above everything it shows, unless one is shown.
    virtual void startLoading(engine::Node* parent);
    // Called when one more awaited piece has arrived.
    virtual void onLoading() = 0;
    // Detaches the overlay shown, if any.
    virtual void finishLoading();

protected:
    // The overlay now shown. Held so that it stays valid even when its parent lets it go
    // before finishLoading.
    engine::RefPtr<LoadingLayer> _loadingLayer;
};
