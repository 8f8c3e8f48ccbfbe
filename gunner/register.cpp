/*
 * Ties the name of each component type to its C++ class in the engine's registry, all in one
 * function. It has to run before a scene that uses these names is loaded.
 */
#include "gunner/register.h"

#include "gunner/end_menu_info.h"
#include "gunner/fades.h"
#include "gunner/floating_controller.h"
#include "gunner/floor_controller.h"
#include "gunner/game_manager.h"
#include "gunner/hit_looks.h"
#include "gunner/hud.h"
#include "gunner/movement.h"
#include "gunner/pickups.h"
#include "gunner/score.h"
#include "gunner/shooting.h"
#include "gunner/shot_looks.h"
#include "gunner/spinning.h"
#include "platform/core/fields.h"

namespace gunner {

void registerComponents() {
    kb::Registry& r = kb::Registry::get();
    // The string is the name scenes use, so renaming a class must leave it unchanged or the scenes
    // must change with it.
    r.add<GameManager>("GameManager");
    r.add<TerrainController>("TerrainController");
    r.add<FloorController>("FloorController");
    r.add<FloatingController>("FloatingController");
    r.add<Movement>("Movement");
    // MouseLooking, Shooting, BulletController, DroidController and AimHud are implemented
    // together in shooting.cpp.
    r.add<MouseLooking>("MouseLooking");
    r.add<Shooting>("Shooting");
    r.add<BulletController>("BulletController");
    r.add<DroidController>("DroidController");
    r.add<FadeController>("FadeController");
    r.add<MainMenuEvents>("MainMenuEvents");
    r.add<EndMenuInfo>("EndMenuInfo");
    r.add<AimHud>("AimHud");
    r.add<MuzzleFlash>("MuzzleFlash");
    r.add<ShownAhead>("ShownAhead");
    // Sits on the bullet and handles its contacts separately from BulletController, so scoring
    // needs its own entry here.
    r.add<ShotTally>("ShotTally");
    r.add<HitFlash>("HitFlash");
    r.add<Spark>("Spark");
    r.add<StaysDown>("StaysDown");
    r.add<DroidEye>("DroidEye");
    r.add<DroidHum>("DroidHum");
    r.add<ViewRecoil>("ViewRecoil");
    r.add<CoinPickup>("CoinPickup");
    r.add<Doorbell>("Doorbell");
    r.add<GunnerHudInfo>("GunnerHudInfo");
    r.add<HitMarker>("HitMarker");
    r.add<EndMenuTitle>("EndMenuTitle");
    r.add<EndMenuScore>("EndMenuScore");
    r.add<Spinning>("Spinning");
}

}  // namespace gunner
