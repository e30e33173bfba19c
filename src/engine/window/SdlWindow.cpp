#include "engine/window/SdlWindow.h"

#include "engine/base/Log.h"

#include <SDL.h>

namespace engine {

std::unique_ptr<SdlWindow> SdlWindow::open(const std::string& title, int width, int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log(std::string("window: cannot start video (") + SDL_GetError() + ")");
        return nullptr;
    }
    std::unique_ptr<SdlWindow> window(new SdlWindow());
    window->_width = width;
    window->_height = height;
    window->_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
    if (window->_window == nullptr) {
        log(std::string("window: cannot open a window (") + SDL_GetError() + ")");
        return nullptr;
    }
    window->_renderer = SDL_CreateRenderer(window->_window, -1, 0);
    if (window->_renderer == nullptr) {
        window->_renderer = SDL_CreateRenderer(window->_window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (window->_renderer == nullptr) {
        log(std::string("window: cannot draw into the window (") + SDL_GetError() + ")");
        return nullptr;
    }
    window->_windowId = SDL_GetWindowID(window->_window);
    return window;
}

SdlWindow::~SdlWindow() {
    if (_texture) {
        SDL_DestroyTexture(_texture);
    }
    if (_renderer) {
        SDL_DestroyRenderer(_renderer);
    }
    if (_window) {
        SDL_DestroyWindow(_window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SdlWindow::pollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        handle(event);
    }
    return !_quit;
}

void SdlWindow::cancelTouch() {
    if (_touching) {
        _touching = false;
        if (_callbacks.touchCancelled) {
            _callbacks.touchCancelled(0, _touchX, _touchY);
        }
    }
}

void SdlWindow::goBackground() {
    cancelTouch();
    if (!_background) {
        _background = true;
        if (_callbacks.enterBackground) {
            _callbacks.enterBackground();
        }
    }
}

void SdlWindow::goForeground() {
    if (_background) {
        _background = false;
        if (_callbacks.enterForeground) {
            _callbacks.enterForeground();
        }
    }
}

void SdlWindow::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        _quit = true;
        if (_callbacks.quit) {
            _callbacks.quit();
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID == _windowId && event.button.button == SDL_BUTTON_LEFT &&
            !_touching) {
            _touching = true;
            _touchX = static_cast<float>(event.button.x);
            _touchY = static_cast<float>(event.button.y);
            if (_callbacks.touchBegan) {
                _callbacks.touchBegan(0, _touchX, _touchY);
            }
        }
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.windowID == _windowId && _touching) {
            _touchX = static_cast<float>(event.motion.x);
            _touchY = static_cast<float>(event.motion.y);
            if (_callbacks.touchMoved) {
                _callbacks.touchMoved(0, _touchX, _touchY);
            }
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID == _windowId && event.button.button == SDL_BUTTON_LEFT &&
            _touching) {
            _touching = false;
            _touchX = static_cast<float>(event.button.x);
            _touchY = static_cast<float>(event.button.y);
            if (_callbacks.touchEnded) {
                _callbacks.touchEnded(0, _touchX, _touchY);
            }
        }
        break;
    case SDL_KEYDOWN:
        if (event.key.repeat == 0 &&
            (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_BACKSPACE) &&
            _callbacks.backKey) {
            _callbacks.backKey();
        }
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != _windowId) {
            break;
        }
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_LEAVE:
            cancelTouch();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            goBackground();
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            goForeground();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            _quit = true;
            if (_callbacks.quit) {
                _callbacks.quit();
            }
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void SdlWindow::flash() {
    SDL_FlashWindow(_window, SDL_FLASH_BRIEFLY);
}

void SdlWindow::present(const PixelView& frame) {
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) {
        return;
    }
    const std::uint32_t format =
        frame.layout == PixelLayout::Rgba8 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_ARGB8888;
    if (_texture == nullptr || _textureWidth != frame.width || _textureHeight != frame.height ||
        _textureFormat != format) {
        if (_texture) {
            SDL_DestroyTexture(_texture);
        }
        _texture = SDL_CreateTexture(_renderer, format, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                     frame.height);
        if (_texture == nullptr) {
            log(std::string("window: cannot create the frame texture (") + SDL_GetError() + ")");
            return;
        }
        SDL_SetTextureBlendMode(_texture, SDL_BLENDMODE_NONE);
        _textureWidth = frame.width;
        _textureHeight = frame.height;
        _textureFormat = format;
    }
    SDL_UpdateTexture(_texture, nullptr, frame.pixels, frame.stride);
    SDL_RenderClear(_renderer);
    SDL_RenderCopy(_renderer, _texture, nullptr, nullptr);
    SDL_RenderPresent(_renderer);
}

} // namespace engine
