// The Gunner mode's fades: the player's fader in front of its camera, which
// opens each level from black and darkens before the level changes, and the
// menu scene's events, which fade its cover image and start the play scene.
#pragma once

#include <functional>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace gunner {

// Fades the colour of the MeshRenderer on its own object: to clear while the
// scene starts, to black before an action.
class FadeController : public kb::Component {
public:
    float fadeSpeed = 1;
    bool sceneStarting = true;          // fading to clear
    std::function<void()> nextAction;   // run once the fade to black is done
    bool sceneEnding = false;           // fading to black
    static void declare(kb::Fields<FadeController>& f);

    // Opens the scene again: fade to clear.
    void StartScene();
    // Shows the renderer and fades to black; runs action once it is 0.95 black.
    void FadeToLevel(std::function<void()> action);

    void onStart() override;
    // The fade step.
    void onUpdate() override;
};

// The first active FadeController on o or its shown descendants, or null.
FadeController* findFader(kb::Object* o);

// Runs "MainMenu": fades the cover image away at load and back before the
// play scene, which Play starts.
class MainMenuEvents : public kb::Component {
public:
    float fadeSpeed = 1.5f;
    kb::Ref<kb::Image> mFader;  // the full-screen cover
    bool toBlack = false;
    bool toClear = true;
    static void declare(kb::Fields<MainMenuEvents>& f);

    // Bound to the start button: "Playing!!", and to "GameScene" through the fade.
    void Play();

    // The cover shows opaque black.
    void onCreate() override;
    // The start button is selected, so Enter starts.
    void onStart() override;
    // The cover's fade, after each frame's updates.
    void onLateUpdate() override;

private:
    void fadeToBlack();
};

}  // namespace gunner
