/*
 * Ends a run from trigger colliders and records what it earned. A loss and a win follow the same
 * path: stop the timer, update the store, swap the in-game objects for a panel, then play a sound
 * if the setting allows it. Progress goes through the one shared levelController, which a win and
 * the mid-level trigger both call; without a controller that step is skipped.
 */
#include "ride/level_end.h"

#include <algorithm>

#include "ads/ad_ids.h"
#include "ads/admanager.h"
#include "platform/services/ads.h"
#include "platform/audio/audio.h"
#include "platform/store/store.h"
#include "ride/best_run.h"
#include "ride/lvlname.h"
#include "ride/score.h"
#include "ride/sound_rule.h"
#include "ride/timer.h"

namespace ride {

// ---- levelController ----

kb::Ref<levelController> levelController::instance;

void levelController::declare(kb::Fields<levelController>& f) {
    f.add("sceneIndex", &levelController::sceneIndex).add("levelComplete", &levelController::levelComplete);
    f.method("IsEndGame", &levelController::IsEndGame).method("LoadMainMenu", &levelController::LoadMainMenu);
}

void levelController::onStart() {
    // The first controller to start keeps the place; another one takes it only once the reference
    // is empty.
    if (!instance) instance = kb::Ref<levelController>(this);
    sceneIndex = kb::engine().activeSceneIndex();
    // Read once here and compared later in IsEndGame: scene 4 with stored progress 6 offers 6,
    // with stored progress 2 it offers 4.
    levelComplete = kb::engine().store().getInt("LevelComplete");
}

// Another copy of the game may have raised the progress since this scene read it.
void levelController::IsEndGame() { kb::engine().store().raiseInt("LevelComplete", std::max(sceneIndex, levelComplete)); }

void levelController::LoadMainMenu() { kb::engine().loadScene("home"); }

// ---- EndGame ----

void EndGame::declare(kb::Fields<EndGame>& f) {
    f.add("End", &EndGame::End).add("InGame", &EndGame::InGame).add("Player", &EndGame::Player);
    f.add("gameover", &EndGame::gameover).add("StartTimerText", &EndGame::StartTimerText);
}

void EndGame::onStart() {
    int stored = kb::engine().store().getInt("gameover");
    // Losses count in rounds of three across scene loads: a stored 2 is kept, so the next loss is
    // the third, while a stored 3 starts again at 0.
    gameover = stored > 2 ? 0 : stored;
    kb::AdNetwork& ads = kb::adNetwork();
    if (ads.secondNetworkSupported()) ads.initializeSecondNetwork(ads::adids::secondNetworkGameId, false);
}

void EndGame::onTriggerEnter2D(kb::Collider2D& other) {
    if (other.object().tag() != "Collidable") return;
    timer::endRun();
    ++gameover;
    kb::engine().store().setInt("gameover", gameover);
    if (End) End->setShown(true);
    if (InGame) InGame->setShown(false);
    if (Player) Player->setShown(false);
    if (StartTimerText) StartTimerText->setShown(false);
    if (soundOn())
        if (auto* s = object().get<kb::AudioSource>()) s->play();
    // Tested for equality, so the ad is asked for on the third loss of a round and not on the
    // first two.
    if (gameover == 3)
        if (auto* ads = ads::Admanager::instance.get()) ads->ShowFullScreenAd();
}

// ---- Goal ----

void Goal::declare(kb::Fields<Goal>& f) {
    f.add("levelname", &Goal::levelname).add("EndGame", &Goal::EndGame).add("InGame", &Goal::InGame);
    f.add("score", &Goal::score).add("player", &Goal::player);
}

void Goal::onStart() { levelname = Lvlname::levelname; }

void Goal::onTriggerEnter2D(kb::Collider2D& other) {
    // Leaving before anything is touched keeps the run going: a player who arrives with 2 pickups
    // can fetch another and enter again.
    if (Score::scoreAmount < 3) return;
    if (other.object().tag() != "Player") return;
    timer::endRun();
    if (auto* lc = levelController::instance.get()) lc->IsEndGame();
    score = Score::scoreAmount;
    // The level menu's card shows the most stars any won run took.
    kb::engine().store().raiseInt(starsKey(Lvlname::levelname), score);
    if (EndGame) EndGame->setShown(true);
    if (InGame) InGame->setShown(false);
    if (player) player->setShown(false);
    if (soundOn())
        if (auto* s = object().get<kb::AudioSource>()) s->play();
}

// ---- NextLevel, Forcoint ----

void NextLevel::onTriggerEnter2D(kb::Collider2D&) {
    if (auto* lc = levelController::instance.get()) lc->IsEndGame();
}

bool Forcoint::getcoint = false;

// The flag belongs to the class, so it stays set after this object is gone.
void Forcoint::onStart() { getcoint = true; }

}  // namespace ride
