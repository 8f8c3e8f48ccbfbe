/*
 * Publishes the scene's name as a static, so readers need no reference.
 */
#include "ride/lvlname.h"

#include "ride/buttons.h"

namespace ride {

std::string Lvlname::levelname;

void Lvlname::onCreate() { levelname = kb::engine().activeSceneName(); }

void Lvlname::onUpdate() { swap = Buttons::swap; }

}  // namespace ride
