// The level menu: every level open, a card and a map panel per level, and the
// small helpers that show or hide parts of it.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace menus {

// Opens every level when it first runs, and loads a scene by build index.
class Levelmenu : public kb::Component {
public:
    kb::Ref<kb::UIButton> Level2B, Level3B, Level4B, Level5B, Level6B, Level7B, Level8B, Level9B, Level10B, Level11B, Level12B;

    static void declare(kb::Fields<Levelmenu>& f);
    void onStart() override;
    // Loads the scene with this build index at once.
    void LoadTo(int level);
};

// Opens and closes one level's map; remembers the map opened last.
class LevelOpenMap : public kb::Component {
public:
    kb::ObjectRef map;      // the map, named after its level's scene
    kb::ObjectRef menu;
    kb::ObjectRef buttons;
    static std::string level;  // the map opened last, for the loading screen

    static void declare(kb::Fields<LevelOpenMap>& f);
    void OpenMap();
    void CloseMap();
};

// One level's card: its best time in the game's time format ("--:--" when it
// has none) and its three stars, lit for the most taken in any won run.
// Reads the store when the menu first runs.
class LevelCard : public kb::Component {
public:
    std::string levelname;            // the level's scene name
    kb::Ref<kb::TextLabel> time;      // shows the best time
    kb::Ref<kb::Image> star1, star2, star3;
    kb::Color lit{1, 1, 1, 1};        // a taken star: the sprite's own colours
    kb::Color unlit{0, 0, 0, 0.3f};   // a star still to take: a faint shadow of it

    static void declare(kb::Fields<LevelCard>& f);
    void onStart() override;
};

// Shows the object it sits on.
class LooAtMap : public kb::Component {
public:
    static void declare(kb::Fields<LooAtMap>& f);
    void openmap();
};

// Hides a group when it first runs; its button shows them again.
class NewBehaviourScript : public kb::Component {
public:
    kb::ObjectRef one, tho, three, thore, thive, image;
    static void declare(kb::Fields<NewBehaviourScript>& f);
    void onStart() override;
    void OnClic();
};

}  // namespace menus
