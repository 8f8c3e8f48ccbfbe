#include "menus/screen_buttons.h"

#include "menus/fading.h"
#include "platform/app.h"
#include "platform/render.h"
#include "ride/lvlname.h"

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
    if (!isPaused) enterPause();
    else leavePause();
}

void main::onPressCompleted() {
    const std::string& name = object().name();
    if (name == "Play") startRoutine(LoadScene("levelmenu"));
    else if (name == "Exit" || name == "ex") kb::quitApp();
    else if (name == "Pause") enterPause();
    else if (name == "PauseOFF") leavePause();
    else if (name == "Home") startRoutine(LoadScene("home"));
    else if (name == "HomeFP") {
        kb::gameTime().timeScale = 1;
        startRoutine(LoadScene("home"));
    } else if (name == "nextlevel") startRoutine(LoadScene(nextlevelloader13));
    else if (name == "Replay" || name == "ReplayPause") startRoutine(LoadScene(levelname));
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
