/*
 * Looks the image up once, then copies Buttons::swap to it every frame.
 */
#include "ride/direction_icon.h"

#include "ride/buttons.h"

namespace ride {

void DirectionIcon::onStart() { image = object().get<kb::Image>(); }

void DirectionIcon::onUpdate() {
    if (image) image->flipX = Buttons::swap;
}

}  // namespace ride
