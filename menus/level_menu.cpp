/*
 * Makes the level buttons pressable, fills each level's card from the store and switches between
 * the menu and a level's map. OpenMap leaves the name of the opened map in the static level, and
 * the loading screen later takes that name as the scene to load, so the choice passes from scene
 * to scene through it. Cards read the store once, in onStart, and do not follow later changes to
 * it.
 */
#include "menus/level_menu.h"

#include "platform/store/store.h"
#include "results/best_time.h"

namespace menus {

void Levelmenu::declare(kb::Fields<Levelmenu>& f) {
    f.add("Level2B", &Levelmenu::Level2B).add("Level3B", &Levelmenu::Level3B).add("Level4B", &Levelmenu::Level4B);
    f.add("Level5B", &Levelmenu::Level5B).add("Level6B", &Levelmenu::Level6B).add("Level7B", &Levelmenu::Level7B);
    f.add("Level8B", &Levelmenu::Level8B).add("Level9B", &Levelmenu::Level9B).add("Level10B", &Levelmenu::Level10B);
    f.add("Level11B", &Levelmenu::Level11B).add("Level12B", &Levelmenu::Level12B);
    f.method("LoadTo", &Levelmenu::LoadTo);
}

void Levelmenu::onStart() {
    // Unset button references are skipped, so a menu may leave some of them out.
    for (auto* b : {&Level2B, &Level3B, &Level4B, &Level5B, &Level6B, &Level7B, &Level8B, &Level9B, &Level10B, &Level11B,
                    &Level12B})
        if (auto* button = b->get()) button->interactable = true;
}

void Levelmenu::LoadTo(int level) { kb::engine().loadScene(level); }

// Static, so the choice outlives the menu scene. It is empty until a map is opened, and the
// loading screen then goes back to the level menu.
std::string LevelOpenMap::level;

void LevelOpenMap::declare(kb::Fields<LevelOpenMap>& f) {
    f.add("map", &LevelOpenMap::map).add("menu", &LevelOpenMap::menu).add("buttons", &LevelOpenMap::buttons);
    f.method("OpenMap", &LevelOpenMap::OpenMap).method("CloseMap", &LevelOpenMap::CloseMap);
}

void LevelOpenMap::OpenMap() {
    // The object's name is the scene name, so renaming a map object changes what gets loaded.
    // CloseMap leaves the value as it is.
    if (map) level = map->name();
    if (map) map->setShown(true);
    if (menu) menu->setShown(false);
    if (buttons) buttons->setShown(false);
}

void LevelOpenMap::CloseMap() {
    if (map) map->setShown(false);
    if (menu) menu->setShown(true);
    if (buttons) buttons->setShown(true);
}

void LevelCard::declare(kb::Fields<LevelCard>& f) {
    f.add("levelname", &LevelCard::levelname).add("time", &LevelCard::time);
    f.add("star1", &LevelCard::star1).add("star2", &LevelCard::star2).add("star3", &LevelCard::star3);
    f.add("lit", &LevelCard::lit).add("unlit", &LevelCard::unlit);
}

void LevelCard::onStart() {
    const kb::Store& store = kb::engine().store();
    // A time of 0 or less is no time, as on the level's map.
    if (auto* label = time.get()) {
        float best = store.getFloat(results::bestTimeKey(levelname));
        int minutes = 0;
        // timeText takes both variables, but the card uses only the text it returns.
        float seconds = 0;
        label->text = best > 0.0f ? results::timeText(best, minutes, seconds) : "--:--";
    }
    int stars = store.getInt(ride::starsKey(levelname));
    int i = 0;
    for (auto* star : {&star1, &star2, &star3}) {
        // With 2 stars stored, i runs 0, 1, 2: the first two images are lit and the third is not.
        // i also counts an unset image, so a gap does not shift the others.
        if (auto* image = star->get()) image->color = i < stars ? lit : unlit;
        ++i;
    }
}

void LooAtMap::declare(kb::Fields<LooAtMap>& f) { f.method("openmap", &LooAtMap::openmap); }

void LooAtMap::openmap() { object().setShown(true); }

void NewBehaviourScript::declare(kb::Fields<NewBehaviourScript>& f) {
    f.add("one", &NewBehaviourScript::one).add("tho", &NewBehaviourScript::tho).add("three", &NewBehaviourScript::three);
    f.add("thore", &NewBehaviourScript::thore).add("thive", &NewBehaviourScript::thive).add("image", &NewBehaviourScript::image);
    f.method("OnClic", &NewBehaviourScript::OnClic);
}

void NewBehaviourScript::onStart() {
    for (auto* o : {&one, &tho, &three, &thore, &thive})
        if (*o) (*o)->setShown(false);
}

void NewBehaviourScript::OnClic() {
    for (auto* o : {&one, &tho, &three, &thore})
        if (*o) (*o)->setShown(true);
    // The fifth object flashes on and off again in the same call: it ends hidden.
    if (thive) {
        thive->setShown(true);
        thive->setShown(false);
    }
}

}  // namespace menus
