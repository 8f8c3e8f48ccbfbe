#include "menus/screen_buttons.h"

#include "menus/fading.h"
#include "platform/core/app.h"
#include "platform/render/render.h"
#include "ride/lvlname.h"
#include "ride/timer.h"

namespace menus {

void main::declare(kb::Fields<main>& f) {
    f.add("levelname", &main::levelname).add("isPaused", &main::isPaused).add("Pause", &main::Pause);
    f.add("InGame", &main::InGame).add("nextlevelloader13", &main::nextlevelloader13);
}

void main::onStart() { levelname = ride::Lvlname::levelname; }

void main::enterPause() {
    if (Pause) Pause->setShown(true);
    kb::gameTime().timeScale = 0;
    isPaused = true;
    if (InGame) InGame->setShown(false);
}

void main::leavePause() {
    if (Pause) Pause->setShown(false);
    kb::gameTime().timeScale = 1;
    isPaused = false;
    if (InGame) InGame->setShown(true);
}

void main::onUpdate() {
    // A screen without a pause panel (the menus) has no pause to toggle.
    if (!Pause && !InGame) return;
    if (!kb::engine().input().backPressed()) return;
    if (ride::timer::finished()) {
        // A finished run is not resumed: the back key is the result panel's Home button.
        if (object().name() == "Home") change("home");
        return;
    }
    // The press toggles the scene's pause once, however many buttons see it.
    uint64_t frame = kb::gameTime().frameCount;
    if (backHandledFrame == frame) return;
    backHandledFrame = frame;
    if (!paused()) enterPause();
    else leavePause();
}

void main::onFocusChanged(bool focused) {
    // The game lost the player mid-run: pause as the Pause button would (it is
    // shown only while a run can be paused).
    if (!focused && object().name() == "Pause" && !paused()) enterPause();
}

void main::onPressCompleted() {
    const std::string& name = object().name();
    if (name == "Play") change("levelmenu");
    else if (name == "Gunner") change("MainMenu");
    else if (name == "Back") change("home");
    else if (name == "Exit" || name == "ex") kb::quitApp();
    else if (name == "Pause") enterPause();
    else if (name == "PauseOFF") leavePause();
    else if (name == "Home") change("home");
    else if (name == "HomeFP") {
        kb::gameTime().timeScale = 1;
        change("home");
    } else if (name == "nextlevel") change(nextlevelloader13);
    else if (name == "Replay" || name == "ReplayPause") {
        // Replay on the pause panel resumes game time first, as Home there
        // does: the change waits in game time, and a paused game would leave
        // the button looking dead until the player resumed.
        if (name == "ReplayPause") kb::gameTime().timeScale = 1;
        // Enter can press a panel's button in the very frame the panel shows,
        // before the button first ran and took the level's name: the level is
        // the one running.
        change(levelname.empty() ? ride::Lvlname::levelname : levelname);
    }
}

void main::change(const std::string& scene) {
    // The wait outlives the panel it was asked from: "Replay" on the pause panel
    // loads once the game is resumed, though resuming hides the panel.
    startRoutine(LoadScene(scene), kb::RoutineLife::UntilDestroyed);
}

kb::Routine main::LoadScene(std::string scene) {
    float wait = 0;
    if (kb::Camera* cam = kb::Camera::main())
        if (auto* fade = cam->object().get<Fading>()) wait = fade->BeginFade(0);
    co_await kb::wait(wait);
    kb::engine().loadScene(scene);
}

void homebutton::declare(kb::Fields<homebutton>& f) { f.method("goHome", &homebutton::goHome); }

void homebutton::goHome() {
    kb::gameTime().timeScale = 1;
    kb::engine().loadScene("home");
}

}  // namespace menus
