// Screen buttons: an object named after its action ("Play", "Pause", "Replay"...)
// runs it on a completed press; every one also toggles the pause with Escape.
// Scene changes go through the fade and wait its speed in game time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/engine.h"

namespace menus {

class main : public kb::Component {
public:
    std::string levelname;          // the scene "Replay" loads: the Ride scene of the first run
    bool isPaused = false;
    kb::ObjectRef Pause;            // the pause panel
    kb::ObjectRef InGame;           // the in-game interface
    std::string nextlevelloader13;  // the scene "nextlevel" loads

    static void declare(kb::Fields<main>& f);
    void onStart() override;
    void onUpdate() override;
    void onPressCompleted() override;
    void onFocusChanged(bool focused) override;

private:
    // Starts the scene-change routine for a scene.
    void change(const std::string& scene);
    void enterPause();
    void leavePause();
    // Whether the scene stands paused, by what is on screen: each button's own
    // flag goes stale when another button resumes.
    bool paused() const { return Pause ? Pause->shown() : isPaused; }
    // The scene-change routine: hold the fade, wait its speed, load the scene.
    kb::Routine LoadScene(std::string scene);
    // The frame whose back key press has toggled the pause: one press, one toggle.
    static inline uint64_t backHandledFrame = UINT64_MAX;
};

// Bound to interface buttons: back to the home scene at once, time running.
class homebutton : public kb::Component {
public:
    static void declare(kb::Fields<homebutton>& f);
    void goHome();
};

}  // namespace menus
