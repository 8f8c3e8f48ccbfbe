/*
 * Opens an SDL window with an OpenGL context and a renderer, turns SDL's events into the game's
 * input, and puts finished frames on the screen. pump drains the event queue, keeps a record of
 * what is held, and pushes changes to Input; present takes the screenshots that are due and then
 * swaps. The record lets repeated or late events be dropped, and lets releaseHeld let go of
 * everything when the window loses focus or is hidden. Window size, focus and capture state are
 * shared by these steps, and pump settles the capture last.
 */
#include "platform/backends/sdl/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backends/gl/gl_api.h"
#include "platform/backends/gl/gl_renderer.h"
#include "platform/core/app.h"
#include "platform/core/log.h"
#include "platform/render/render.h"

namespace kb {

namespace {

// The game's keys by physical position, so WASD stays WASD on any layout.
bool mapKey(const SDL_Keysym& k, Key& out) {
    // Left Ctrl is missing here because pump takes it as a fire button before it asks for a key.
    switch (k.scancode) {
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_AC_BACK: out = Key::Escape; return true;
        case SDL_SCANCODE_LEFT: out = Key::Left; return true;
        case SDL_SCANCODE_RIGHT: out = Key::Right; return true;
        case SDL_SCANCODE_UP: out = Key::Up; return true;
        case SDL_SCANCODE_DOWN: out = Key::Down; return true;
        case SDL_SCANCODE_SPACE: out = Key::Space; return true;
        case SDL_SCANCODE_A: out = Key::A; return true;
        case SDL_SCANCODE_D: out = Key::D; return true;
        case SDL_SCANCODE_W: out = Key::W; return true;
        case SDL_SCANCODE_S: out = Key::S; return true;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: out = Key::Enter; return true;
        case SDL_SCANCODE_BACKSPACE: out = Key::Backspace; return true;
        case SDL_SCANCODE_TAB: out = Key::Tab; return true;
        case SDL_SCANCODE_LSHIFT: out = Key::LeftShift; return true;
        case SDL_SCANCODE_RSHIFT: out = Key::RightShift; return true;
        case SDL_SCANCODE_RCTRL: out = Key::RightCtrl; return true;
        default: break;
    }
    // The other letters and the digits, by the names the game gives them.
    char name[2] = {0, 0};
    // SDL numbers the letters from A to Z and the digits from 1 to 9 with 0 last, so 0 needs a
    // case of its own. SDL_SCANCODE_C is two past A and gives "c".
    if (k.scancode >= SDL_SCANCODE_A && k.scancode <= SDL_SCANCODE_Z) name[0] = static_cast<char>('a' + (k.scancode - SDL_SCANCODE_A));
    else if (k.scancode >= SDL_SCANCODE_1 && k.scancode <= SDL_SCANCODE_9) name[0] = static_cast<char>('1' + (k.scancode - SDL_SCANCODE_1));
    else if (k.scancode == SDL_SCANCODE_0) name[0] = '0';
    if (name[0] && keyFromName(name, out)) return true;
    // Some platforms send the back key only as a key code.
    if (k.sym == SDLK_AC_BACK) {
        out = Key::Escape;
        return true;
    }
    return false;
}

// SDL's game controller buttons as the game's; false for the ones it has no use for.
bool mapPadButton(int sdlButton, PadButton& out) {
    switch (sdlButton) {
        case SDL_CONTROLLER_BUTTON_A: out = PadButton::A; return true;
        case SDL_CONTROLLER_BUTTON_B: out = PadButton::B; return true;
        case SDL_CONTROLLER_BUTTON_X: out = PadButton::X; return true;
        case SDL_CONTROLLER_BUTTON_Y: out = PadButton::Y; return true;
        case SDL_CONTROLLER_BUTTON_BACK: out = PadButton::Back; return true;
        case SDL_CONTROLLER_BUTTON_START: out = PadButton::Start; return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: out = PadButton::LeftShoulder; return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: out = PadButton::RightShoulder; return true;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: out = PadButton::LeftStick; return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: out = PadButton::RightStick; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: out = PadButton::DpadUp; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: out = PadButton::DpadDown; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = PadButton::DpadLeft; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = PadButton::DpadRight; return true;
        default: return false;
    }
}

// An axis in the game's terms (sticks up positive), in hundredths so a resting
// stick's jitter does not fill a recording; the right stick inside its dead
// zone, where it aims nothing, reads 0 for the same reason.
bool mapPadAxis(int sdlAxis, int raw, PadAxis& out, float& value) {
    // SDL's range is -32768 to 32767, so a stick pushed fully one way comes out just below -1; the
    // clamp further down brings it back.
    float v = static_cast<float>(raw) / 32767.f;
    switch (sdlAxis) {
        case SDL_CONTROLLER_AXIS_LEFTX: out = PadAxis::LeftX; break;
        case SDL_CONTROLLER_AXIS_LEFTY: out = PadAxis::LeftY; v = -v; break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: out = PadAxis::LeftTrigger; break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: out = PadAxis::RightTrigger; break;
        case SDL_CONTROLLER_AXIS_RIGHTX: out = PadAxis::RightX; break;
        case SDL_CONTROLLER_AXIS_RIGHTY: out = PadAxis::RightY; v = -v; break;
        default: return false;
    }
    // A raw 1000 is about 0.0305 and becomes 0.03, so small changes around it give the same value
    // and padAxisMoved pushes nothing.
    value = std::round(std::clamp(v, -1.f, 1.f) * 100.f) / 100.f;
    // Tested after rounding and for one axis at a time; the left stick and the triggers keep their
    // small values.
    if ((out == PadAxis::RightX || out == PadAxis::RightY) && std::fabs(value) <= kLookDeadZone) value = 0;
    return true;
}

}  // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::open(int width, int height, bool fullscreen, std::string& error) {
    // One bad dimension replaces both, so the default shape is kept.
    if (width <= 0 || height <= 0) {
        width = 1280;
        height = 720;
    }
    // SDL would otherwise settle for an invisible off-screen window when there is no
    // display; that driver is used only when asked for by name in SDL_VIDEODRIVER.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // A variable that is set but empty counts as not asked for.
    const bool askedByName = asked && *asked;
#if defined(__linux__) && !defined(__ANDROID__)
    auto set = [](const char* v) { const char* s = std::getenv(v); return s && *s; };
    if (!askedByName && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
        return nullptr;
    }
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open a window (no display?): ") + SDL_GetError();
        return nullptr;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL may still have picked one of these drivers by itself. No DesktopWindow exists yet to
    // clean up, so the subsystems are shut down by hand.
    if (!askedByName && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        error = "no display to open a window on (only SDL's " + std::string(driver) + " driver is available)";
        return nullptr;
    }
    // From here on the window object owns what has been started: an early return runs the
    // destructor, which undoes just the parts recorded so far. That is why videoStarted_ is set at
    // once.
    std::unique_ptr<DesktopWindow> w(new DesktopWindow());
    w->videoStarted_ = true;
    w->fullscreen_ = fullscreen;
    // Kept even when starting in fullscreen, so that setFullscreen(false) has a size to go back
    // to.
    w->windowedW_ = width;
    w->windowedH_ = height;

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // No multisampled window: the renderer multisamples into its own buffer and resolves
    // into the window, which also makes screenshots read the smoothed picture.
    SDL_GL_ResetAttributes();
#ifdef __EMSCRIPTEN__
    // The browser's WebGL 2 is OpenGL ES 3.0.
    const char* wanted = "OpenGL ES 3.0";
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
    const char* wanted = "OpenGL 3.3";
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
#endif
    // SDL reads these attributes when the window and context are made, so all of them must be set
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);  // the 3D pass
    w->window_ = SDL_CreateWindow("Knobby", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!w->window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) error = std::string("cannot get an ") + wanted + " context: " + SDL_GetError();
    if (!w->context_) return nullptr;
    // Clears whatever text the caller passed in, now that the window and context exist.
    error.clear();
    SDL_GL_MakeCurrent(w->window_, static_cast<SDL_GLContext>(w->context_));
    // Vsync is a wish, not a need: where it is refused it is switched off explicitly, and opening
    // goes on either way.
    if (!w->setVsync(true)) w->setVsync(false);
    // The version is held as major times ten plus minor, so 32 is reported as "3.2".
    if (gl::desktopGl() && gl::version() < 33) {
        error = "OpenGL 3.3 is needed, the driver offers " + std::to_string(gl::version() / 10) + "." +
                std::to_string(gl::version() % 10);
        return nullptr;
    }

    // The renderer is set up only now because its GL calls need the context made current above.
    w->renderer_ = std::make_unique<GlRenderer>();
    if (!w->renderer_->init(error)) return nullptr;
    // (OpenGL ES has no switch for it: multisampled targets always are.)
#ifdef GL_MULTISAMPLE
    if (gl::desktopGl()) glEnable(GL_MULTISAMPLE);
#endif
    // Comes after the renderer exists, so that this first call also hands it the target size.
    w->updateSize();
    // Typed text reaches the game's text fields (desktop SDL starts with it on;
    // said here so it never depends on that).
    SDL_StartTextInput();
    // Pads are welcome but not needed: without the subsystem the game plays by keyboard.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        w->padsStarted_ = true;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) w->openPad(i);
    } else {
        logInfo(std::string("game pads cannot be used here: ") + SDL_GetError());
    }
    return w;
}

// index is a place in SDL's current device list and can shift as devices come and go, while the
// instance id stays the same as long as the pad is connected. The added event carries an index and
// the removed event an instance id, which is why Pad stores the id.
void DesktopWindow::openPad(int index) {
    if (!SDL_IsGameController(index)) return;
    const int id = SDL_JoystickGetDeviceInstanceID(index);
    for (const Pad& p : pads_)
        if (p.instanceId == id) return;  // present at start, and announced again
    // Opening the controller is what makes SDL send its button and axis events.
    SDL_GameController* c = SDL_GameControllerOpen(index);
    if (!c) {
        logError(std::string("game pad ") + std::to_string(index) + " cannot be opened: " + SDL_GetError());
        return;
    }
    const char* name = SDL_GameControllerName(c);
    Pad p{c, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)), name ? name : "unnamed pad"};
    logInfo("pad connected: " + p.name);
    pads_.push_back(std::move(p));
}

void DesktopWindow::closePad(int instanceId, Input& input) {
    for (size_t i = 0; i < pads_.size(); ++i) {
        if (pads_[i].instanceId != instanceId) continue;
        logInfo("pad disconnected: " + pads_[i].name);
        SDL_GameControllerClose(static_cast<SDL_GameController*>(pads_[i].controller));
        // The pad must leave the list before the loops below, which work out the state from the
        // pads that remain. A button also held on another pad therefore stays down.
        pads_.erase(pads_.begin() + static_cast<long>(i));
        // What it held lets go, and its sticks and triggers no longer count.
        for (int b = 0; b < static_cast<int>(kFirstAxisButton); ++b) padButtonChanged(static_cast<PadButton>(b), input);
        for (int a = 0; a < static_cast<int>(PadAxis::Count); ++a) padAxisMoved(static_cast<PadAxis>(a), input);
        return;
    }
}

// Merges all pads into one: a button is down while at least one pad holds it. If two pads hold A
// and one lets go, nothing is pushed until the second does too.
void DesktopWindow::padButtonChanged(PadButton b, Input& input) {
    const int i = static_cast<int>(b);
    bool held = false;
    for (const Pad& p : pads_) held = held || p.held[i];
    if (held == padPushed_[i]) return;
    padPushed_[i] = held;
    input.pushPadButton(b, held);
}

// The pad pushed farthest from rest wins: with -0.8 and 0.5 the game gets -0.8. On equal strength
// the earlier pad in the list counts, and with no pads the value is 0.
void DesktopWindow::padAxisMoved(PadAxis a, Input& input) {
    float value = 0;
    for (const Pad& p : pads_)
        if (std::fabs(p.axis[static_cast<int>(a)]) > std::fabs(value)) value = p.axis[static_cast<int>(a)];
    float& pushed = axisPushed_[static_cast<int>(a)];
    // Exact comparison works because pushed is a plain copy of an earlier value, not a result of
    // new arithmetic.
    if (value == pushed) return;
    pushed = value;
    input.pushPadAxis(a, value, true);
}

// Also runs for a window that open gave up on halfway, so the steps check what was really started.
// Pads are closed before their subsystem quits, and the window goes after its context.
DesktopWindow::~DesktopWindow() {
    if (captured_) SDL_SetRelativeMouseMode(SDL_FALSE);
    // GL objects go while their context is still current.
    renderer_.reset();
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    for (Pad& p : pads_) SDL_GameControllerClose(static_cast<SDL_GameController*>(p.controller));
    if (padsStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int DesktopWindow::samples() const { return renderer_->samples(); }

const char* DesktopWindow::driverName() const {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "none";
}

// Two sizes are kept because they differ on high-density screens: mouse positions come in window
// units, which toCanvas uses, while rendering and screenshots need real pixels.
void DesktopWindow::updateSize() {
    SDL_GetWindowSize(window_, &winW_, &winH_);
    SDL_GL_GetDrawableSize(window_, &drawW_, &drawH_);
    if (renderer_) renderer_->setTargetSize(drawW_, drawH_);
}

// With a scale of 2 and no bars, the window point (200, 100) becomes (100, kCanvasHeight - 50).
// Points in the bars are not clamped and fall outside the canvas. A window with no usable size
// gives the origin.
Vec2 DesktopWindow::toCanvas(float x, float y) const {
    Letterbox b = Letterbox::fit(winW_, winH_);
    float s = b.scale();
    if (s <= 0) return {};
    // SDL's y runs down from the window top; the canvas runs up from its bottom.
    return {(x - static_cast<float>(b.x)) / s, kCanvasHeight - (y - static_cast<float>(b.y)) / s};
}

void DesktopWindow::setFullscreen(bool on) {
    if (on == fullscreen_) return;
    // Must be read before the switch, while the window still has its own size.
    if (on) SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
    // On failure fullscreen_ keeps its old value, so a later call tries again instead of returning
    // early.
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
    fullscreen_ = on;
    // Without a window manager nothing puts the old size back.
    if (!on && windowedW_ > 0) SDL_SetWindowSize(window_, windowedW_, windowedH_);
    updateSize();
}

// Pushes a release for whatever is recorded as held and clears the record. Losing focus and being
// minimized may both lead here; the second time finds nothing left to release. A real release that
// arrives later finds the record already up and is dropped.
void DesktopWindow::releaseHeld(Input& input) {
    for (int k = 0; k < static_cast<int>(Key::Count); ++k)
        if (keyHeld_[k]) {
            input.pushKey(static_cast<Key>(k), false);
            keyHeld_[k] = false;
        }
    // Mouse and finger share one pointer, so one release at its last place serves both. Only the
    // mouse button also fires, so only it has fire to take back.
    if (mouseHeld_ || finger_ >= 0) {
        Vec2 last = input.pointerPosition();
        input.pushPointer(last, false);
        if (mouseHeld_) input.pushFire(false, FireSource::Mouse);
    }
    if (ctrlHeld_) input.pushFire(false, FireSource::LeftCtrl);
    // Pad buttons as keys: the game sees them let go (and sticks at rest) until the window has the player again.
    for (int b = 0; b < static_cast<int>(kFirstAxisButton); ++b)
        if (padPushed_[b]) {
            input.pushPadButton(static_cast<PadButton>(b), false);
            padPushed_[b] = false;
        }
    // The pads' own records are cleared along with the pushed state; otherwise the next event for
    // a button would bring an old hold back through padButtonChanged.
    for (Pad& p : pads_) {
        std::fill(std::begin(p.held), std::end(p.held), false);
        std::fill(std::begin(p.axis), std::end(p.axis), 0.f);
    }
    for (int a = 0; a < static_cast<int>(PadAxis::Count); ++a) padAxisMoved(static_cast<PadAxis>(a), input);
    // The mouse's touch lives in slot 0 and has no entry in fingers_, so it is ended separately.
    if (mouseTouch_) input.pushTouch(0, TouchPhase::Ended, mousePos_);
    for (int i = 0; i < kMaxTouches; ++i)
        if (fingers_[i] >= 0) {
            input.pushTouch(i, TouchPhase::Ended, fingerPos_[i]);
            fingers_[i] = -1;
        }
    mouseHeld_ = false;
    ctrlHeld_ = false;
    mouseTouch_ = false;
    finger_ = -1;
}

// Slot 0 may be in use by the mouse although fingers_[0] is negative. When -1 comes back, pump
// pushes no touch for the finger, though that finger can still drive the pointer.
int DesktopWindow::freeTouchSlot() const {
    for (int i = 0; i < kMaxTouches; ++i)
        if (fingers_[i] < 0 && !(i == 0 && mouseTouch_)) return i;
    return -1;
}

// Capture needs the game's wish, focus and a visible window together. captured_ is set even when
// only the fallback works, so pump treats the mouse the same in both cases, and captureFallback_
// remembers which of the two has to be undone.
void DesktopWindow::applyCapture() {
    const bool want = pointerCaptured() && focused_ && !minimized_;
    if (want == captured_) return;
    captured_ = want;
    if (!want) {
        if (captureFallback_) {
            SDL_SetWindowGrab(window_, SDL_FALSE);
            SDL_ShowCursor(SDL_ENABLE);
            captureFallback_ = false;
        } else {
            SDL_SetRelativeMouseMode(SDL_FALSE);
        }
        return;
    }
    if (SDL_SetRelativeMouseMode(SDL_TRUE) == 0) return;
    // Without relative mode the cursor is still kept in the window and out of sight.
    if (!captureWarned_) logInfo(std::string("the pointer cannot be captured here (") + SDL_GetError() + "); hiding it instead");
    // Limits the log to one line, as this branch can be reached again whenever focus returns.
    captureWarned_ = true;
    SDL_SetWindowGrab(window_, SDL_TRUE);
    SDL_ShowCursor(SDL_DISABLE);
    captureFallback_ = true;
}

// Returns false once SDL asks to quit, but still handles the rest of the queue. Motion is summed
// over all events and pushed at the end as one delta.
bool DesktopWindow::pump(Input& input) {
    bool open = true;
    Vec2 delta{0, 0};        // the mouse's motion, pixels, y up
    Vec2 fingerDelta{0, 0};  // the pointer finger's drag, the same
    // Relative motion made while the window is away, and on its return (the
    // rest of that frame's events and the next frame's, when a captured pointer
    // is taken back), is no aim the player meant.
    auto takesMotion = [this] { return focused_ && !minimized_ && quietPumps_ == 0; };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: open = false; break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                bool down = e.type == SDL_KEYDOWN;
                // Held keys count once for the game; repeated letters for text fields still arrive
                // as SDL_TEXTINPUT.
                if (down && e.key.repeat) break;
                // Fires instead of acting as a key, so it has its own held flag and never reaches
                // keyHeld_.
                if (e.key.keysym.scancode == SDL_SCANCODE_LCTRL) {
                    if (down != ctrlHeld_) input.pushFire(down, FireSource::LeftCtrl);
                    ctrlHeld_ = down;
                    break;
                }
                bool enter = e.key.keysym.scancode == SDL_SCANCODE_RETURN || e.key.keysym.scancode == SDL_SCANCODE_KP_ENTER;
                // Caught before mapKey, so the game does not see this Enter as a press.
                if (down && enter && (e.key.keysym.mod & KMOD_ALT)) {
                    setFullscreen(!fullscreen_);
                    break;
                }
                Key k;
                if (!mapKey(e.key.keysym, k)) break;
                bool& held = keyHeld_[static_cast<int>(k)];
                if (held == down) break;  // e.g. the release of an Alt+Enter
                held = down;
                input.pushKey(k, down);
                break;
            }
            case SDL_TEXTINPUT: input.pushText(e.text.text); break;
            case SDL_CONTROLLERDEVICEADDED: openPad(e.cdevice.which); break;
            case SDL_CONTROLLERDEVICEREMOVED: closePad(e.cdevice.which, input); break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                PadButton b;
                if (!mapPadButton(e.cbutton.button, b)) break;
                // The event changes only the pad it came from; padButtonChanged then decides
                // whether the merged state is different.
                for (Pad& p : pads_)
                    if (p.instanceId == e.cbutton.which) p.held[static_cast<int>(b)] = e.type == SDL_CONTROLLERBUTTONDOWN;
                padButtonChanged(b, input);
                break;
            }
            case SDL_CONTROLLERAXISMOTION: {
                PadAxis a;
                float v;
                if (!mapPadAxis(e.caxis.axis, e.caxis.value, a, v)) break;
                for (Pad& p : pads_)
                    if (p.instanceId == e.caxis.which) p.axis[static_cast<int>(a)] = v;
                padAxisMoved(a, input);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // Touches arrive as finger events; their mouse echoes would press twice.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                bool down = e.type == SDL_MOUSEBUTTONDOWN;
                // Drops a release that releaseHeld has already pushed.
                if (down == mouseHeld_) break;
                mouseHeld_ = down;
                input.usedDevice(InputDevice::Mouse);
                Vec2 p = toCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                // A captured pointer has no place on the screen: its button only fires
                // (a press begun before the capture still lets go).
                if (!(down && captured_)) input.pushPointer(p, down);
                input.pushFire(down, FireSource::Mouse);
                // The mouse is a touch of its own while no finger is down.
                bool anyFinger = false;
                for (int64_t f : fingers_) anyFinger = anyFinger || f >= 0;
                // With no finger down, slot 0 is certain to be free. The release below does not
                // look at fingers, so a touch the mouse began is ended even if a finger has come
                // down since.
                if (down && !anyFinger) {
                    mouseTouch_ = true;
                    mousePos_ = p;
                    input.pushTouch(0, TouchPhase::Began, p);
                } else if (!down && mouseTouch_) {
                    mouseTouch_ = false;
                    input.pushTouch(0, TouchPhase::Ended, p);
                }
                break;
            }
            case SDL_MOUSEMOTION: {
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                Vec2 p = toCanvas(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
                if (!captured_) input.pushPointerMove(p);
                // Relative motion stays in window units and is not scaled to the canvas. Moving up
                // 5 gives a yrel of -5, which is added as +5. It counts during capture too, when
                // no position is pushed.
                if (takesMotion()) delta = delta + Vec2{static_cast<float>(e.motion.xrel), -static_cast<float>(e.motion.yrel)};
                if (mouseTouch_) {
                    // Remembered so that releaseHeld can end the touch where the mouse last was.
                    mousePos_ = p;
                    input.pushTouch(0, TouchPhase::Moved, p);
                }
                break;
            }
            case SDL_MOUSEWHEEL: {
                if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
                // With natural scrolling SDL may report the signs reversed; the factor turns them
                // back.
                const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
                input.pushWheel({flip * static_cast<float>(e.wheel.x), flip * static_cast<float>(e.wheel.y)});
                input.usedDevice(InputDevice::Mouse);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                if (e.type == SDL_FINGERDOWN) input.usedDevice(InputDevice::Touch);
                // Finger positions are fractions of the window: 0.5 across a window 1280 wide is
                // 640 before the change to canvas units.
                Vec2 p = toCanvas(e.tfinger.x * static_cast<float>(winW_), e.tfinger.y * static_cast<float>(winH_));
                int slot = -1;
                // Stays -1 for a finger without a slot: one just put down, or one that found all
                // slots taken.
                for (int i = 0; i < kMaxTouches; ++i)
                    if (fingers_[i] == e.tfinger.fingerId) slot = i;
                if (e.type == SDL_FINGERDOWN && slot < 0) {
                    slot = freeTouchSlot();
                    if (slot >= 0) {
                        fingers_[slot] = e.tfinger.fingerId;
                        fingerPos_[slot] = p;
                        input.pushTouch(slot, TouchPhase::Began, p);
                    }
                } else if (slot >= 0) {
                    fingerPos_[slot] = p;
                    input.pushTouch(slot, e.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved, p);
                    if (e.type == SDL_FINGERUP) fingers_[slot] = -1;
                }
                // One finger drives the pointer: the first down until it lifts.
                if (e.type == SDL_FINGERDOWN) {
                    // This finger's touch has already been pushed above; it only gets no hold on
                    // the pointer. When the pointer finger lifts, others still down do not take
                    // over: that needs a new press.
                    if (finger_ >= 0 || mouseHeld_) break;
                    finger_ = e.tfinger.fingerId;
                    input.pushPointer(p, true);
                } else if (e.tfinger.fingerId == finger_) {
                    if (e.type == SDL_FINGERUP) {
                        finger_ = -1;
                        input.pushPointer(p, false);
                    } else {
                        input.pushPointerMove(p);
                        if (takesMotion())
                            fingerDelta = fingerDelta + Vec2{e.tfinger.dx * static_cast<float>(winW_),
                                                             -e.tfinger.dy * static_cast<float>(winH_)};
                    }
                }
                break;
            }
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED: updateSize(); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        focused_ = false;
                        releaseHeld(input);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        focused_ = true;
                        // Two covers this pump and the next: the count drops to 1 at the end of
                        // this one and to 0 after the next, so motion counts again from the third.
                        quietPumps_ = 2;
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN:
                        minimized_ = true;
                        releaseHeld(input);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                    case SDL_WINDOWEVENT_SHOWN:
                        // Only a real return is quiet; being shown or maximized without having
                        // been away does not hold back the mouse.
                        if (minimized_) quietPumps_ = 2;
                        minimized_ = false;
                        // The size may have changed while the window was away.
                        updateSize();
                        break;
                    default: break;
                }
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                // Phones and tablets announce leaving the app this way; it is treated like a
                // minimized window.
                minimized_ = true;
                releaseHeld(input);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                minimized_ = false;
                quietPumps_ = 2;
                break;
            default: break;
        }
    }
    // The mouse counts through the player's aim settings; a finger's drag aims as it is.
    if (delta.x != 0 || delta.y != 0) input.pushPlayerMouseDelta(delta);
    if (fingerDelta.x != 0 || fingerDelta.y != 0) input.pushMouseDelta(fingerDelta);
    if (quietPumps_ > 0) --quietPumps_;
    // Runs after the queue is empty, so several focus changes in one pump lead to at most one
    // switch. The events above were still handled under the old capture state.
    applyCapture();
    return open;
}

// Reads the back buffer of the window itself, so it has to run after drawing and before the swap.
// False means no size, a GL error or a file that could not be written.
bool DesktopWindow::screenshot(const std::string& path) {
    if (drawW_ <= 0 || drawH_ <= 0) return false;
    std::vector<unsigned char> pixels(static_cast<size_t>(drawW_) * drawH_ * 3);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Packs the rows tightly. With GL's default of 4, a row 3 pixels wide would take 12 bytes
    // instead of 9 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, drawW_, drawH_, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    if (glGetError() != GL_NO_ERROR) return false;
    // GL rows run bottom to top; image files run top to bottom.
    const size_t row = static_cast<size_t>(drawW_) * 3;
    std::vector<unsigned char> tmp(row);
    // Swaps rows from both ends towards the middle. With 5 rows, 0 trades with 4 and 1 with 3,
    // while row 2 stays where it is.
    for (int y = 0; y < drawH_ / 2; ++y) {
        unsigned char* a = pixels.data() + static_cast<size_t>(y) * row;
        unsigned char* b = pixels.data() + static_cast<size_t>(drawH_ - 1 - y) * row;
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    return writeImage(path, drawW_, drawH_, pixels.data());
}

// frame is compared with presented_ after present has counted the frame, and only for equality: a
// number already passed is not taken later.
void DesktopWindow::screenshotAt(uint64_t frame, std::string path) { shots_.push_back({frame, std::move(path)}); }

// Acts on the current GL context, so one must exist. vsync_ changes only when the driver accepts
// the setting.
bool DesktopWindow::setVsync(bool on) {
    if (SDL_GL_SetSwapInterval(on ? 1 : 0) != 0) return false;
    vsync_ = on;
    return true;
}

// 0 means the rate is not known, either because the query failed or because SDL has no figure for
// the display.
double DesktopWindow::refreshRate() const {
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

void DesktopWindow::present() {
    ++presented_;
    for (size_t i = 0; i < shots_.size();) {
        if (shots_[i].first == presented_) {
            // A failure is noted but not tried again, as the entry is removed either way.
            if (!screenshot(shots_[i].second)) screenshotsOk_ = false;
            // The next entry slides into place i, so i stays; several screenshots asked for the
            // same frame are all taken.
            shots_.erase(shots_.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    // Must come last: after a swap the back buffer no longer has defined contents to read.
    SDL_GL_SwapWindow(window_);
}

}  // namespace kb
