#include "ride/direction_icon.h"

#include "ride/buttons.h"

namespace ride {

void DirectionIcon::onUpdate() {
    if (!image) image = object().get<kb::Image>();
    if (image) image->flipX = Buttons::swap;
}

}  // namespace ride
