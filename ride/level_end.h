// How a run ends: a loss (EndGame), a win at the goal (Goal), progress on the
// way (NextLevel), and the level's progress record (levelController).
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/physics/physics2d.h"

namespace ride {

// Records the level's progress: the highest build index of a Ride scene reached.
class levelController : public kb::Component {
public:
    // The controller of the running level; absent once its scene is gone.
    static kb::Ref<levelController> instance;
    int sceneIndex = 0;
    int levelComplete = 0;

    static void declare(kb::Fields<levelController>& f);
    void onStart() override;
    // Stores the larger of this scene's build index and the progress read at start.
    void IsEndGame();

private:
    // Reachable only from a scene binding.
    void LoadMainMenu();
};

// The loss trigger: a "Collidable" collider entering it loses the run.
class EndGame : public kb::Component {
public:
    kb::ObjectRef End;            // the loss panel
    kb::ObjectRef InGame;         // the in-game interface
    kb::ObjectRef Player;         // the vehicle with its rider
    int gameover = 0;             // the loss counter
    kb::ObjectRef StartTimerText; // the countdown display

    static void declare(kb::Fields<EndGame>& f);
    void onStart() override;
    void onTriggerEnter2D(kb::Collider2D& other) override;
};

// The goal: the player entering it with at least three pickups wins the run.
class Goal : public kb::Component {
public:
    std::string levelname;
    kb::ObjectRef EndGame;  // the win panel
    kb::ObjectRef InGame;
    int score = 0;
    kb::ObjectRef player;

    static void declare(kb::Fields<Goal>& f);
    void onStart() override;
    void onTriggerEnter2D(kb::Collider2D& other) override;
};

// A progress trigger: anything entering it records the level's progress.
class NextLevel : public kb::Component {
public:
    void onTriggerEnter2D(kb::Collider2D& other) override;
};

class Forcoint : public kb::Component {
public:
    static bool getcoint;
    void onStart() override;
};

}  // namespace ride
