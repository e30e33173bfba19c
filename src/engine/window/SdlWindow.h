#pragma once

#include "engine/base/FrameLoop.h"
#include "engine/renderer/RenderTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace engine {

// What the window reports. Touch positions are window pixels from the top left; the mouse is
// the single touch with id 0.
struct WindowCallbacks {
    std::function<void(int id, float x, float y)> touchBegan;
    std::function<void(int id, float x, float y)> touchMoved;
    std::function<void(int id, float x, float y)> touchEnded;
    std::function<void(int id, float x, float y)> touchCancelled;
    // Escape, Backspace and the mouse's back (first side) button.
    std::function<void()> backKey;
    std::function<void()> enterBackground;
    std::function<void()> enterForeground;
    std::function<void()> quit;
    // The window's content was lost (uncovered): show the last frame again.
    std::function<void()> exposed;
    // The window's drawable size changed (resized, maximised, restored), in pixels.
    std::function<void(int width, int height)> resized;
};

// Where a window opens: centred on the display, or in its left or right half (two players
// side by side on one screen).
enum class WindowPlace { Centre, LeftHalf, RightHalf };

// A desktop window that shows a framebuffer and turns mouse, keys and window changes into
// callbacks. As a FrameWait it sleeps in SDL's event queue, which wake() (from any thread)
// interrupts with an event of its own.
class SdlWindow final : public FrameWait {
public:
    // Null, with one error line, when no window can be opened. The window can be resized and
    // maximised; it opens at width x height, or smaller with the same shape where the display's
    // usable area (or its half) is smaller. A click into a window without focus is a tap too.
    static std::unique_ptr<SdlWindow> open(const std::string& title, int width, int height,
                                           WindowPlace place = WindowPlace::Centre);
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    void setCallbacks(WindowCallbacks callbacks) { _callbacks = std::move(callbacks); }

    // Handles every pending event; false once closing was asked for.
    bool pollEvents();
    // The same, for a loop that waits on eventFd() itself: how many were handled, -1 once
    // closing was asked for.
    int handlePending();
    // A descriptor that becomes readable when the window system sends events (the X11
    // connection), or -1 where there is none to wait on: then only waitFor sleeps right.
    int eventFd() const;
    // FrameWait
    bool waitFor(double seconds) override;
    void wake() override;
    bool quitRequested() const { return _quit; }

    // Shows a frame, scaled to the window when their sizes differ.
    void present(const PixelView& frame);
    // Draws the user's attention briefly (the task bar entry or the window border flashes);
    // nothing where the window system cannot.
    void flash();
    void setTitle(const std::string& title);
    const std::string& title() const { return _title; }

    int width() const { return _width; }
    int height() const { return _height; }
    std::uint32_t windowId() const { return _windowId; }

private:
    SdlWindow() = default;
    void handle(const SDL_Event& event);
    void cancelTouch();
    void goBackground();
    void goForeground();

    SDL_Window* _window = nullptr;
    std::uint32_t _windowId = 0;
    std::uint32_t _wakeEvent = static_cast<std::uint32_t>(-1);
    int _width = 0;
    int _height = 0;
    std::string _title;
    WindowCallbacks _callbacks;
    bool _touching = false;
    float _touchX = 0;
    float _touchY = 0;
    bool _background = false;
    bool _quit = false;
};

} // namespace engine
