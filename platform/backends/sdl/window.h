// The desktop window: an SDL2 window with an OpenGL 3.3 core context, its
// events turned into kb::Input, and the GL renderer that draws into it.
//
// The app's loop, per frame:
//   if (!window->pump(engine.input())) break;     // window closed
//   engine.frame(window->paused() ? 0 : dt);      // the renderer draws in the render phase
//   window->present();                            // screenshots due this frame, then swap
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/input/input.h"

struct SDL_Window;

namespace kb {

class GlRenderer;

class DesktopWindow {
public:
    // Opens a window titled "Knobby": width x height (1280 x 720 when either is 0) or
    // fullscreen on the desktop. Null, with a one-line reason in error, when there is
    // no display or no OpenGL 3.3.
    static std::unique_ptr<DesktopWindow> open(int width, int height, bool fullscreen, std::string& error);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Hands this frame's window events to input (keys, game pads (their buttons,
    // sticks and triggers, from every pad plugged in, as one), the pointer, "Fire1" from
    // the left button and left Ctrl, motion in pixels (the mouse's through the
    // player's aim settings; none while the window is away nor in the frame it
    // comes back and the next), every finger and the mouse
    // as touches), then captures or frees the pointer as the game asks
    // (kb::pointerCaptured) while the window has focus. A captured mouse moves the
    // axes and fires but presses nothing on the screen. False once the window is closed.
    bool pump(Input& input);
    // Whether the pointer is captured now (relative mouse mode, cursor hidden).
    bool pointerCapturedNow() const { return captured_; }
    // True while the window has lost focus or is minimised: the game's time should not advance.
    bool paused() const { return !focused_ || minimized_; }

    // The renderer to install in the engine (the window owns it).
    GlRenderer& renderer() { return *renderer_; }

    // Writes what has been drawn so far this frame (the back buffer) to an image file:
    // .png, .bmp, or binary .ppm for any other name. False if it cannot be written.
    bool screenshot(const std::string& path);
    // Takes a screenshot just before the frame-th present() (counting from 1).
    void screenshotAt(uint64_t frame, std::string path);
    // False when a screenshot taken by present() could not be written.
    bool screenshotsOk() const { return screenshotsOk_; }

    // Shows the frame: takes a due screenshot, then swaps buffers.
    void present();
    uint64_t presentedFrames() const { return presented_; }

    // Whether the buffer swap waits for the display's refresh (the swap interval
    // is 1); set on opening when the driver allows it.
    bool vsync() const { return vsync_; }
    // Asks the driver to wait, or not, for the display's refresh at each swap;
    // false when it refuses (vsync() then says what holds).
    bool setVsync(bool on);
    // The refresh rate of the display the window is on, in Hz; 0 when unknown.
    double refreshRate() const;

    void setFullscreen(bool on);
    bool fullscreen() const { return fullscreen_; }
    // Window size in pixels of the drawable, and the samples per pixel in use.
    int drawableWidth() const { return drawW_; }
    int drawableHeight() const { return drawH_; }
    int samples() const;
    // The video driver in use ("x11", "wayland", "offscreen", ...).
    const char* driverName() const;

    // Maps a window point (SDL coordinates, y down) to canvas units (y up).
    Vec2 toCanvas(float windowX, float windowY) const;

private:
    DesktopWindow() = default;
    void updateSize();
    void releaseHeld(Input& input);
    // Takes or frees the pointer when what the game asks and the focus say it should change.
    void applyCapture();
    // The touch number for a new finger: the lowest free (0 is the mouse's while it touches).
    int freeTouchSlot() const;
    // Game pads: opens one (by device index) unless open already; closes one by instance id.
    void openPad(int deviceIndex);
    void closePad(int instanceId, Input& input);
    // Pushes what the open pads together hold of a button, if it changed.
    void padButtonChanged(PadButton b, Input& input);
    // Pushes where an axis stands over every pad (the one pushed furthest), if it moved.
    void padAxisMoved(PadAxis a, Input& input);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::unique_ptr<GlRenderer> renderer_;
    bool fullscreen_ = false;
    bool focused_ = true;
    bool minimized_ = false;
    int quietPumps_ = 0;  // pumps (this one counted) whose relative motion is dropped after a return
    int winW_ = 0, winH_ = 0, drawW_ = 0, drawH_ = 0;
    int windowedW_ = 0, windowedH_ = 0;  // the size to return to from fullscreen
    // What this window has pushed as held, so focus loss can let go of it.
    bool keyHeld_[static_cast<int>(Key::Count)] = {};
    bool mouseHeld_ = false;
    bool ctrlHeld_ = false;  // left Ctrl, held as "Fire1"
    // Fingers down by touch number (SDL finger id, -1 free), and where each was last seen.
    int64_t fingers_[kMaxTouches] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    Vec2 fingerPos_[kMaxTouches];
    // SDL makes the mouse a finger (its mouse-touch hint): its button and motion come as touches only.
    bool mouseIsFinger_ = false;
    bool captured_ = false;
    bool captureFallback_ = false;  // relative mode refused: the cursor is hidden and grabbed instead
    bool captureWarned_ = false;
    uint64_t presented_ = 0;
    std::vector<std::pair<uint64_t, std::string>> shots_;  // (frame, path) still to take
    bool screenshotsOk_ = true;
    bool videoStarted_ = false;
    bool padsStarted_ = false;
    struct Pad {
        void* controller;  // SDL_GameController
        int instanceId;
        std::string name;
        bool held[static_cast<int>(kFirstAxisButton)] = {};
        float axis[static_cast<int>(PadAxis::Count)] = {};
    };
    std::vector<Pad> pads_;
    // What this window has pushed of the pads: buttons held, where each axis stands.
    bool padPushed_[static_cast<int>(kFirstAxisButton)] = {};
    float axisPushed_[static_cast<int>(PadAxis::Count)] = {};
    bool vsync_ = false;
};

// Writes 8-bit RGB pixels (rows top to bottom) as .png, .bmp or binary .ppm by the
// path's extension. False if the file cannot be written.
bool writeImage(const std::string& path, int width, int height, const unsigned char* rgb);

}  // namespace kb
