#include "ride/register.h"

#include "platform/fields.h"
#include "ride/buttons.h"
#include "ride/camera_controller.h"
#include "ride/controller.h"
#include "ride/lvlname.h"
#include "ride/start_timer.h"
#include "ride/timer.h"

namespace ride {

void registerComponents() {
    kb::Registry& r = kb::Registry::get();
    r.add<Lvlname>("Lvlname");
    r.add<Buttons>("Buttons");
    r.add<Controller>("Controller");
    r.add<StartTimer>("StartTimer");
    r.add<timer>("timer");
    r.add<CameraController>("CameraController");
}

}  // namespace ride
