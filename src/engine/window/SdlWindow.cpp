/*
 * Opens an SDL window, turns its events into the callbacks set on it and copies frames drawn on
 * the CPU onto its surface. Events leave SDL's queue through handlePending or waitFor, and both
 * pass them to handle, which updates the touch, background, size and quit state before it calls
 * back. The flags kept for that state filter repeats, so a touch ends once and a move to the
 * background is told once. A window comes only from open, which starts the video subsystem that
 * the destructor shuts down.
 */
#include "engine/window/SdlWindow.h"

#include "engine/base/Log.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Room the window manager's title bar takes above a window.
constexpr int TITLE_BAR_ROOM = 40;
constexpr int MIN_WIDTH = 240;

// The window's place: width x height, or the largest size of that shape that fits the usable
// area of the first display (its left or right half), centred there.
SDL_Rect placeWindow(int width, int height, WindowPlace place) {
    SDL_Rect room{};
    // Without usable bounds, or when the title bar would take all the height, the requested size
    // is kept and SDL centres the window itself.
    if (SDL_GetDisplayUsableBounds(0, &room) != 0 || room.w <= 0 || room.h <= TITLE_BAR_ROOM) {
        return {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height};
    }
    room.y += TITLE_BAR_ROOM;
    room.h -= TITLE_BAR_ROOM;
    if (place != WindowPlace::Centre) {
        room.w /= 2;
        if (place == WindowPlace::RightHalf) {
            room.x += room.w;
        }
    }
    // Both sides share one factor, capped at 1, so the shape stays and nothing is enlarged; width
    // and height must be positive. For 1280x720 in the right half of a 1920x1040 area at 0,0 the
    // room is 960x1000 at 960,40, the scale is 0.75, and the window is 960x540 at 960,270.
    const double scale =
        std::min({1.0, static_cast<double>(room.w) / width, static_cast<double>(room.h) / height});
    const int w = std::max(1, static_cast<int>(std::floor(width * scale)));
    const int h = std::max(1, static_cast<int>(std::floor(height * scale)));
    return {room.x + (room.w - w) / 2, room.y + (room.h - h) / 2, w, h};
}

} // namespace

std::unique_ptr<SdlWindow> SdlWindow::open(const std::string& title, int width, int height,
                                           WindowPlace place) {
    // The first click into a window that has no focus yet is a tap like any other.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log(std::string("window: cannot start video (") + SDL_GetError() + ")");
        return nullptr;
    }
    // SDL would show the window's surface through a GL texture, which under a software GL (Xvfb,
    // no GPU) costs more than the frame itself; X11 copies it through shared memory instead.
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver && std::strcmp(driver, "x11") == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    const SDL_Rect at = placeWindow(width, height, place);
    // Created only once the subsystem has started: from here on each return, failed ones included,
    // runs the destructor, whose SDL_QuitSubSystem balances the init above.
    std::unique_ptr<SdlWindow> window(new SdlWindow());
    window->_width = at.w;
    window->_height = at.h;
    window->_title = title;
    window->_window = SDL_CreateWindow(title.c_str(), at.x, at.y, at.w, at.h,
                                       SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (window->_window == nullptr) {
        log(std::string("window: cannot open a window (") + SDL_GetError() + ")");
        return nullptr;
    }
    // The smallest height follows from the requested shape: 1280x720 gives 240 * 720 / 1280 = 135.
    SDL_SetWindowMinimumSize(window->_window, MIN_WIDTH, MIN_WIDTH * height / width);
    window->_windowId = SDL_GetWindowID(window->_window);
    window->_wakeEvent = SDL_RegisterEvents(1);
    return window;
}

SdlWindow::~SdlWindow() {
    if (_window) {
        SDL_DestroyWindow(_window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SdlWindow::pollEvents() {
    return handlePending() >= 0;
}

int SdlWindow::handlePending() {
    SDL_Event event;
    int handled = 0;
    while (SDL_PollEvent(&event)) {
        handle(event);
        ++handled;
    }
    // Once set, _quit stays set, so each later call returns -1 even when it handled events.
    return _quit ? -1 : handled;
}

int SdlWindow::eventFd() const {
    SDL_SysWMinfo info;
    // SDL fills in the window info only when the caller has stored its SDL version there first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(_window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return -1;
    }
    return ConnectionNumber(info.info.x11.display);
}

bool SdlWindow::waitFor(double seconds) {
    SDL_Event event;
    int got = 0;
    if (seconds <= 0.0) {
        got = SDL_PollEvent(&event);
    } else if (seconds > 86400.0) {
        got = SDL_WaitEvent(&event);
    } else {
        // Rounded up: waking before a deadline would only wait again.
        got = SDL_WaitEventTimeout(&event, static_cast<int>(std::ceil(seconds * 1000.0)));
    }
    if (got != 0) {
        // The event that ended the wait has already left the queue, so it is handled here before
        // pollEvents drains the rest.
        handle(event);
        return pollEvents();
    }
    return !_quit;
}

void SdlWindow::wake() {
    // SDL_RegisterEvents gives this value when it has no event number left. Otherwise the pushed
    // event matches no case in handle: its arrival alone ends the wait.
    if (_wakeEvent == static_cast<std::uint32_t>(-1)) {
        return;
    }
    SDL_Event event{};
    event.type = _wakeEvent;
    SDL_PushEvent(&event);
}

void SdlWindow::cancelTouch() {
    if (_touching) {
        // Cleared before the callback, so the button release that may follow is ignored and the
        // touch is not ended a second time. The position reported is the last one seen.
        _touching = false;
        if (_callbacks.touchCancelled) {
            _callbacks.touchCancelled(0, _touchX, _touchY);
        }
    }
}

void SdlWindow::goBackground() {
    // The touch is cancelled first, so its receiver hears the end before the background callback
    // runs.
    cancelTouch();
    if (!_background) {
        _background = true;
        if (_callbacks.enterBackground) {
            _callbacks.enterBackground();
        }
    }
}

void SdlWindow::goForeground() {
    // Restored, shown and maximised events also come to a window that never left the foreground;
    // the flag keeps those from being reported.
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
        if (event.button.windowID == _windowId && event.button.button == SDL_BUTTON_X1 &&
            _callbacks.backKey) {
            _callbacks.backKey();
            break;
        }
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
        // Motion without a touch in progress is mere hovering and is dropped.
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
        // Key repeats are skipped, so holding the key down goes back one screen, not several.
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
        case SDL_WINDOWEVENT_EXPOSED:
            if (_callbacks.exposed) {
                _callbacks.exposed();
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The stored size is compared because an event can repeat the size already known, and
            // open has set it to the size it asked for. Such an event, or a change with no resized
            // callback, falls through to exposed, so the last frame is shown again.
            if (event.window.data1 > 0 && event.window.data2 > 0 &&
                (event.window.data1 != _width || event.window.data2 != _height)) {
                _width = event.window.data1;
                _height = event.window.data2;
                if (_callbacks.resized) {
                    // A frame of the new size follows; the old one is not shown stretched.
                    _callbacks.resized(_width, _height);
                    break;
                }
            }
            if (_callbacks.exposed) {
                _callbacks.exposed();
            }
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

void SdlWindow::setTitle(const std::string& title) {
    if (title != _title) {
        _title = title;
        SDL_SetWindowTitle(_window, title.c_str());
    }
}

void SdlWindow::present(const PixelView& frame) {
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) {
        return;
    }
    // The frame is drawn on the CPU: a copy into the window's own surface (shared memory on
    // X11) costs less than a texture upload through a GL driver that may be software too.
    SDL_Surface* target = SDL_GetWindowSurface(_window);
    if (target == nullptr) {
        log(std::string("window: no surface to show the frame on (") + SDL_GetError() + ")");
        return;
    }
    // RGBA32 names the byte order in memory on any machine, while ARGB8888 names a packed 32-bit
    // value, whose bytes lie as B, G, R, A on a little-endian one.
    const std::uint32_t format =
        frame.layout == PixelLayout::Rgba8 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_ARGB8888;
    // Wraps the caller's pixels without copying them, so they must stay valid until the blit is
    // done. The blit only reads them, and SDL_FreeSurface leaves them to their owner.
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(frame.pixels), frame.width,
                                           frame.height, 32, frame.stride, format);
    if (source == nullptr) {
        log(std::string("window: cannot wrap the frame (") + SDL_GetError() + ")");
        return;
    }
    // SDL turns blending on for surfaces with alpha; without this, translucent pixels would mix
    // with the previous frame instead of replacing it.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    const int copied = frame.width == target->w && frame.height == target->h
                           ? SDL_BlitSurface(source, nullptr, target, nullptr)
                           : SDL_BlitScaled(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    // The window is updated only after a successful copy, and a failure of either step ends in the
    // same log line.
    if (copied != 0 || SDL_UpdateWindowSurface(_window) != 0) {
        log(std::string("window: cannot show the frame (") + SDL_GetError() + ")");
    }
}

} // namespace engine
