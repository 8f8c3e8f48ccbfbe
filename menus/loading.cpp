/*
 * Shows a slide, then loads the level whose name LevelOpenMap left in its static string, while
 * physics steps move the bar. The bar and the countdown run separately: neither waits for the
 * other.
 */
#include "menus/loading.h"

#include "menus/level_menu.h"
#include "platform/app.h"

namespace menus {

std::string LoadCOntroller::levelnumber;

void LoadCOntroller::declare(kb::Fields<LoadCOntroller>& f) {
    f.add("bar", &LoadCOntroller::bar).add("point", &LoadCOntroller::point).add("randomslide", &LoadCOntroller::randomslide);
    f.add("s0", &LoadCOntroller::s0).add("s1", &LoadCOntroller::s1).add("s2", &LoadCOntroller::s2);
    f.add("s3", &LoadCOntroller::s3).add("s4", &LoadCOntroller::s4).add("s5", &LoadCOntroller::s5);
}

void LoadCOntroller::onStart() {
    levelnumber = LevelOpenMap::level;
    // Used as an index into six slides, so it must stay from 0 to 5.
    randomslide = kb::randomRange(0, 6);
    kb::ObjectRef* slides[] = {&s0, &s1, &s2, &s3, &s4, &s5};
    if (*slides[randomslide]) (*slides[randomslide])->setShown(true);
    if (levelnumber.empty()) {
        // Reached without choosing a level (no map opened in this run): back to the choice.
        kb::logInfo("loading screen: no level chosen yet, back to the level menu");
        kb::engine().loadScene("levelmenu");
        return;
    }
    startRoutine(countdown(6));
}

kb::Routine LoadCOntroller::countdown(int seconds) {
    int count = seconds;
    // Started with 6, this makes six waits of one second; 0 or less would load at once.
    while (count > 0) {
        co_await kb::wait(1);
        --count;
    }
    kb::engine().loadScene(levelnumber);
}

void LoadCOntroller::onPhysicsStep() {
    // The first step shows 0, the next 1.
    if (auto* b = bar.get()) b->setValue(static_cast<float>(point));
    ++point;
}

}  // namespace menus
