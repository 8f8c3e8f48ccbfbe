// An interface picture that faces the way the bike drives: the drive buttons'
// arrows point left while the direction is swapped.
#pragma once

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace ride {

// Mirrors the Image on its own object while the drive's direction is swapped,
// and shows it as drawn otherwise; follows every swap from the next frame on.
class DirectionIcon : public kb::Component {
public:
    void onStart() override;
    void onUpdate() override;

private:
    kb::Image* image = nullptr;
};

}  // namespace ride
