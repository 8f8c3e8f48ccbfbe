// The Gunner mode's manager in "GameScene": the current level number and its
// level script, the player and where it is, and the end menu.
#pragma once

#include <exception>

#include "gunner/level_manager.h"
#include "gunner/score.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace gunner {

class GameManager : public kb::Component {
public:
    // The manager created last (an earlier one is removed then).
    static kb::Ref<GameManager> THE_INSTANCE;

    int mLevel = 0;                   // the current level number
    kb::ObjectRef mPlayer;            // the player: Movement, a 3D rigid body, an audio source
    kb::Quat mCannonRotation;         // kept for the aiming, which nothing reads yet
    kb::Vec3 mCannonForward;
    LevelManager mLevelManager;
    kb::ObjectRef mEndMenu;           // the end-of-level panel
    kb::Ref<kb::UIButton> mainMenuButton;
    kb::Ref<kb::UIButton> restartMenuButton;  // selected when the end menu opens
    // The end menu's count of this run of the level (from its start, restart or
    // Next to its end): the droids there were to shoot, those standing when it
    // began (a downed droid stays down for the rest of the scene), and how many
    // of them went down in it.
    int droidCount = 0;
    int droidsDowned = 0;
    int droidsStanding = 0;  // the play scene's droids not downed yet
    // The rest of the run's score: coins picked up, doorbells rung, shots fired
    // and shots that hit a droid or a doorbell.
    int coinsCollected = 0;
    int doorbellsRung = 0;
    int shotsFired = 0;
    int shotsHit = 0;
    int runNumber = 0;  // one more at each restart and Next: coins come back for a new run
    static void declare(kb::Fields<GameManager>& f);

    static GameManager* Instance() { return THE_INSTANCE.get(); }
    // The loaded script of the current level, loading it first when the level
    // number changed since. Throws LevelScriptError when that load fails.
    LevelManager& LevelInfo();
    // The player's world position; writing moves the player there.
    kb::Vec3 PlayerPosition() const;
    void setPlayerPosition(kb::Vec3 p);
    kb::Quat CannonRotation() const { return mCannonRotation; }
    void setCannonRotation(kb::Quat q) { mCannonRotation = q; }
    kb::Vec3 CannonForward() const { return mCannonForward; }
    void setCannonForward(kb::Vec3 v) { mCannonForward = v; }
    int Level() const { return mLevel; }
    static constexpr int LevelCount() { return numLevels; }
    // Whether the end menu's own shown flag is on.
    bool IsMenuShowing() const;

    // Called by the rail movement at the end of the path (every step while the
    // player stays there): shows the end menu, its restart button selected
    // unless something else is, and lets the pointer go.
    void ShowEndMenu();
    // Bindable: plays the player's audio source.
    void PlayHitSound();
    // Not implemented: throws.
    void IncrementHits();
    // Called by each droid: when it first runs (it stands, to be shot in this
    // run) and when it goes down (once).
    void DroidStands();
    void DroidDowned();
    // Called by a coin picked up, a doorbell rung, and each bullet (ShotTally).
    void CoinCollected() { ++coinsCollected; }
    void DoorbellRung() { ++doorbellsRung; }
    void ShotFired() { ++shotsFired; }
    void ShotHit() { ++shotsHit; }
    // This run's counts so far.
    RunTally Tally() const;

    // The end menu's buttons, each through the player's fader (at once without
    // one): hide the menu and start the level again (RestartLevel), or the
    // other level (NextLevel), the fader opening it; GoMainMenu leaves for
    // "MainMenu" ("home" in a game without it).
    void RestartLevel();
    void NextLevel();
    void GoMainMenu();

    // A level could not be started (its script failed to load, or it has no
    // path): one error line the first time for this level number, and the
    // player goes back to the menu scene. Called where the operation ended.
    void LevelFailed(const std::exception& e);

    // Becomes the instance, removes an earlier manager, survives scene loads.
    void onCreate() override;
    // A level is being played: the pointer is captured for aiming.
    void onStart() override;
    // The Escape (back) key pressed this frame: GoMainMenu.
    void onLateUpdate() override;

private:
    static constexpr int numLevels = 2;
    int failedLevel_ = -1;  // the level number whose failure was reported
    void hideEndMenu();
    // A new run of the level: the droids standing now are the ones to shoot.
    void beginRun();
    void startLevelOfPlayer();
};

// The scene "MainMenu" when the game has it, else "home".
std::string menuScene();

}  // namespace gunner
