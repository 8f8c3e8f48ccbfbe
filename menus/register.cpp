#include "menus/register.h"

#include "menus/fading.h"
#include "menus/screen_buttons.h"
#include "platform/fields.h"

namespace menus {

void registerComponents() {
    kb::Registry& r = kb::Registry::get();
    r.add<main>("main");
    r.add<homebutton>("homebutton");
    r.add<Fading>("Fading");
}

}  // namespace menus
