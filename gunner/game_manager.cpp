#include "gunner/game_manager.h"

#include <filesystem>

#include "gunner/fades.h"
#include "gunner/movement.h"
#include "platform/core/app.h"
#include "platform/audio/audio.h"

namespace gunner {

kb::Ref<GameManager> GameManager::THE_INSTANCE;

void GameManager::declare(kb::Fields<GameManager>& f) {
    f.add("mPlayer", &GameManager::mPlayer).add("mEndMenu", &GameManager::mEndMenu);
    f.add("mainMenuButton", &GameManager::mainMenuButton).add("restartMenuButton", &GameManager::restartMenuButton);
    f.method("ShowEndMenu", &GameManager::ShowEndMenu).method("PlayHitSound", &GameManager::PlayHitSound);
    f.method("RestartLevel", &GameManager::RestartLevel).method("NextLevel", &GameManager::NextLevel);
    f.method("GoMainMenu", &GameManager::GoMainMenu);
}

std::string menuScene() {
    kb::Engine& e = kb::engine();
    if (e.buildList().indexOf("MainMenu") >= 0 && std::filesystem::exists(e.scenePath("MainMenu"))) return "MainMenu";
    return "home";
}

void GameManager::onCreate() {
    // One manager answers for the mode: the one a new load of the play scene
    // brings replaces the one kept from before.
    if (GameManager* earlier = THE_INSTANCE.get(); earlier && earlier != this) kb::engine().destroy(&earlier->object());
    THE_INSTANCE = kb::Ref<GameManager>(this);
    object().keepAcrossLoads();
}

void GameManager::onStart() {
    // Unless the level has already failed to start (the terrain's builders run first).
    if (failedLevel_ != mLevel) kb::setPointerCaptured(true);
}

LevelManager& GameManager::LevelInfo() {
    if (mLevelManager.Level() != mLevel) mLevelManager.LoadLevel(mLevel);
    return mLevelManager;
}

kb::Vec3 GameManager::PlayerPosition() const {
    kb::Object* p = mPlayer.get();
    return p ? p->position() : kb::Vec3{};
}

void GameManager::setPlayerPosition(kb::Vec3 v) {
    kb::Object* p = mPlayer.get();
    // The rail movement writes the player's own position back every step: that
    // is no move, and must not count as the player being put somewhere.
    if (p && !(p->position() == v)) p->setPosition(v);
}

bool GameManager::IsMenuShowing() const {
    kb::Object* m = mEndMenu.get();
    return m && m->shownSelf();
}

void GameManager::ShowEndMenu() {
    kb::EventSystem& events = kb::engine().eventSystem();
    if (!events.selected())
        if (kb::UIButton* b = restartMenuButton.get()) events.setSelected(&b->object());
    kb::Object* m = mEndMenu.get();
    if (m && !m->shownSelf()) {
        m->setShown(true);
        kb::setPointerCaptured(false);
    }
}

void GameManager::PlayHitSound() {
    if (kb::Object* p = mPlayer.get())
        if (auto* source = p->get<kb::AudioSource>()) source->play();
}

void GameManager::IncrementHits() { throw std::logic_error("GameManager::IncrementHits is not implemented"); }

void GameManager::DroidStands() {
    ++droidsStanding;
    ++droidCount;
}

void GameManager::DroidDowned() {
    --droidsStanding;
    ++droidsDowned;
}

void GameManager::beginRun() {
    droidCount = droidsStanding;
    droidsDowned = 0;
    coinsCollected = doorbellsRung = shotsFired = shotsHit = 0;
    ++runNumber;
}

RunTally GameManager::Tally() const {
    return {droidsDowned, droidCount, coinsCollected, doorbellsRung, shotsFired, shotsHit};
}

void GameManager::hideEndMenu() {
    if (kb::Object* m = mEndMenu.get()) m->setShown(false);
}

void GameManager::startLevelOfPlayer() {
    kb::setPointerCaptured(true);
    beginRun();
    kb::Object* p = mPlayer.get();
    if (!p) return;
    // The player circles the last point while the end menu shows: it starts the
    // level again at rest, not with whatever way it was heading then.
    if (auto* body = p->get<kb::RigidBody3D>()) body->setVelocity({});
    if (auto* movement = p->get<Movement>()) movement->StartLevel();
}

void GameManager::RestartLevel() {
    if (FadeController* fader = findFader(mPlayer.get())) {
        fader->FadeToLevel([this, fader = kb::Ref<FadeController>(fader)] {
            hideEndMenu();
            if (FadeController* f = fader.get()) f->StartScene();
            startLevelOfPlayer();
        });
        return;
    }
    hideEndMenu();
    startLevelOfPlayer();
}

void GameManager::NextLevel() {
    if (FadeController* fader = findFader(mPlayer.get())) {
        fader->FadeToLevel([this, fader = kb::Ref<FadeController>(fader)] {
            hideEndMenu();
            if (FadeController* f = fader.get()) f->StartScene();
            mLevel = (mLevel + 1) % numLevels;
            startLevelOfPlayer();
        });
        return;
    }
    hideEndMenu();
    mLevel = (mLevel + 1) % numLevels;
    startLevelOfPlayer();
}

void GameManager::GoMainMenu() {
    kb::logInfo("Going Main Menu!");
    kb::setPointerCaptured(false);
    // The manager outlives the play scene: its end menu must not cover the next one.
    auto leave = [this] {
        hideEndMenu();
        kb::engine().loadScene(menuScene());
    };
    if (FadeController* fader = findFader(mPlayer.get())) fader->FadeToLevel(leave);
    else leave();
}

void GameManager::onLateUpdate() {
    // Only while its play scene lives: a manager kept into the menus leaves the
    // back key to them.
    if (mPlayer.get() && kb::engine().input().backPressed()) GoMainMenu();
}

void GameManager::LevelFailed(const std::exception& e) {
    // A script that failed to load leaves empty sections behind, so the same
    // start also finds no path: that is the same failure, already told.
    if (failedLevel_ == mLevel) return;
    failedLevel_ = mLevel;
    if (auto* script = dynamic_cast<const LevelScriptError*>(&e)) kb::logError(script->where());
    else kb::logError(kb::cat(kb::engine().resources().root(), "/levels/gunner", mLevel, ".txt:0: ", e.what()));
    kb::setPointerCaptured(false);
    kb::engine().loadScene(menuScene());
}

}  // namespace gunner
