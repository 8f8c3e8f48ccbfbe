/*
 * Drives two fades by moving a colour part of the remaining way to clear or black each frame, so
 * the steps shrink and a threshold, not arrival, ends the fade. FadeController holds an action
 * until its renderer is nearly black, then runs it from the update. MainMenuEvents fades its own
 * cover and, on Play, leaves the scene load to a fader found on or below its object, or loads at
 * once when there is none.
 */
#include "gunner/fades.h"

#include "platform/render/render3d.h"

namespace gunner {

namespace {
constexpr kb::Color kClear{0, 0, 0, 0};
constexpr kb::Color kBlack{0, 0, 0, 1};
}  // namespace

void FadeController::declare(kb::Fields<FadeController>& f) {
    f.add("fadeSpeed", &FadeController::fadeSpeed);
    f.method("StartScene", &FadeController::StartScene);
}

void FadeController::StartScene() {
    sceneStarting = true;
    sceneEnding = false;
}

// A second call before black is reached replaces the waiting action.
void FadeController::FadeToLevel(std::function<void()> action) {
    if (auto* r = object().get<kb::MeshRenderer>()) r->setEnabled(true);
    nextAction = std::move(action);
    sceneEnding = true;
}

void FadeController::onStart() {
    if (auto* r = object().get<kb::MeshRenderer>()) r->setEnabled(true);
}

void FadeController::onUpdate() {
    auto* r = object().get<kb::MeshRenderer>();
    if (!r) return;
    const float dt = kb::engine().time().deltaTime;
    if (sceneStarting) {
        // At fadeSpeed 1, alpha falls from 1 to 0.01 in about 4.6 seconds.
        r->color = kb::lerp(r->color, kClear, fadeSpeed * dt);
        if (r->color.a <= 0.01f) {
            r->color = kClear;
            r->setEnabled(false);
            sceneStarting = false;
        }
    } else if (sceneEnding) {
        // Four times the opening's rate: at fadeSpeed 1, clear to 0.95 takes about 0.75 seconds.
        r->color = kb::lerp(r->color, kBlack, fadeSpeed * 4 * dt);
        if (r->color.a >= 0.95f) {
            // Cleared before the action runs, because the action may call FadeToLevel and set it
            // again.
            sceneEnding = false;
            // The action may start this fade again (a restart): take it out first.
            std::function<void()> action = std::move(nextAction);
            // A moved-from std::function is in an unspecified state, so it is emptied explicitly.
            nextAction = nullptr;
            if (action) action();
        }
    }
}

// Searches depth first, own components before children. A hidden child is skipped with its whole
// subtree; whether o itself is shown is not tested.
FadeController* findFader(kb::Object* o) {
    if (!o) return nullptr;
    for (const auto& c : o->components())
        if (auto* f = dynamic_cast<FadeController*>(c.get()); f && f->enabled()) return f;
    for (int i = 0; i < o->childCount(); ++i) {
        kb::Object* ch = o->child(i);
        if (!ch->shown()) continue;
        if (FadeController* f = findFader(ch)) return f;
    }
    return nullptr;
}

void MainMenuEvents::declare(kb::Fields<MainMenuEvents>& f) {
    f.add("fadeSpeed", &MainMenuEvents::fadeSpeed).add("mFader", &MainMenuEvents::mFader);
    f.method("Play", &MainMenuEvents::Play);
}

void MainMenuEvents::onCreate() {
    if (kb::Image* img = mFader.get()) {
        img->color = kBlack;
        img->object().setShown(true);
    }
    toClear = true;
}

void MainMenuEvents::onStart() {
    if (kb::Object* start = kb::engine().find("startButton")) kb::engine().eventSystem().setSelected(start);
}

void MainMenuEvents::onLateUpdate() {
    kb::Image* img = mFader.get();
    if (!img) return;
    if (toBlack) fadeToBlack();
    else if (toClear) {
        img->color = kb::lerp(img->color, kClear, fadeSpeed * kb::engine().time().deltaTime);
        if (img->color.a <= 0.05f) {
            toClear = false;
            img->object().setShown(false);
        }
    }
}

void MainMenuEvents::fadeToBlack() {
    kb::Image* img = mFader.get();
    if (!img) return;
    img->color = kb::lerp(img->color, kBlack, fadeSpeed * kb::engine().time().deltaTime);
    if (img->color.a >= 0.95f) toBlack = false;
}

void MainMenuEvents::Play() {
    kb::logInfo("Playing!!");
    toBlack = true;
    if (kb::Image* img = mFader.get()) img->object().setShown(true);
    fadeToBlack();
    if (FadeController* f = findFader(&object())) f->FadeToLevel([] { kb::engine().loadScene("GameScene"); });
    else kb::engine().loadScene("GameScene");
}

}  // namespace gunner
