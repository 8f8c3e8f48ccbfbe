/*
 * Pairs component classes with the strings that scene data names them by, and puts them in the
 * registry shared through kb::Registry::get(), once the controls are declared. Each string repeats
 * its class name exactly, lower case and underscores included, so renaming a class does not by
 * itself change its scene name.
 */
#include "ride/register.h"

#include "platform/core/fields.h"
#include "ride/buttons.h"
#include "ride/camera_controller.h"
#include "ride/controller.h"
#include "ride/controls.h"
#include "ride/direction_icon.h"
#include "ride/direction_pairs.h"
#include "ride/level_end.h"
#include "ride/loop_gate.h"
#include "ride/lvlname.h"
#include "ride/parallax.h"
#include "ride/pickups.h"
#include "ride/replays.h"
#include "ride/score.h"
#include "ride/start_timer.h"
#include "ride/timer.h"

namespace ride {

void registerComponents() {
    // The actions come first: the scenes' action buttons name them.
    declareControls();
    kb::Registry& r = kb::Registry::get();
    r.add<Lvlname>("Lvlname");
    r.add<Buttons>("Buttons");
    r.add<Controller>("Controller");
    r.add<StartTimer>("StartTimer");
    r.add<timer>("timer");
    r.add<CameraController>("CameraController");
    r.add<Score>("Score");
    r.add<Coin>("Coin");
    r.add<BababanSound>("BababanSound");
    r.add<crash>("crash");
    // ReplayWatch::onStart compares type names with "EndGame", "Goal" and "NextLevel" to disable
    // these components during a watch; a name changed only here would leave its component running.
    r.add<EndGame>("EndGame");
    r.add<Goal>("Goal");
    r.add<NextLevel>("NextLevel");
    r.add<levelController>("levelController");
    r.add<Forcoint>("Forcoint");
    r.add<swap>("swap");
    r.add<Bodyswap>("Bodyswap");
    r.add<DirectionIcon>("DirectionIcon");
    r.add<WHEEL_SOUND>("WHEEL_SOUND");
    r.add<ParallaxCamera>("ParallaxCamera");
    r.add<ParallaxLayer>("ParallaxLayer");
    r.add<ParallaxBackground>("ParallaxBackground");
    r.add<BackdropLift>("BackdropLift");
    r.add<LoopGate>("LoopGate");
    r.add<RunReplays>("RunReplays");
    // One type serves both ghosts: its source field, "best" or "rival", picks the replay file.
    r.add<Ghost>("Ghost");
    r.add<ReplayWatch>("ReplayWatch");
    r.add<WatchBest>("WatchBest");
}

}  // namespace ride
