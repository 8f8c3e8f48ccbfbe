#include "gunner/register.h"

#include "gunner/end_menu_info.h"
#include "gunner/fades.h"
#include "gunner/floating_controller.h"
#include "gunner/floor_controller.h"
#include "gunner/game_manager.h"
#include "gunner/movement.h"
#include "gunner/shooting.h"
#include "gunner/shot_looks.h"
#include "gunner/spinning.h"
#include "platform/core/fields.h"

namespace gunner {

void registerComponents() {
    kb::Registry& r = kb::Registry::get();
    r.add<GameManager>("GameManager");
    r.add<TerrainController>("TerrainController");
    r.add<FloorController>("FloorController");
    r.add<FloatingController>("FloatingController");
    r.add<Movement>("Movement");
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
    r.add<Spinning>("Spinning");
}

}  // namespace gunner
