// Keeps the running Ride scene's name for the components that need it
// (the goal, the screen buttons, the result panels).
#pragma once

#include <string>

#include "platform/core/engine.h"

namespace ride {

class Lvlname : public kb::Component {
public:
    // The active scene's name, stored before any other component of the scene first runs.
    static std::string levelname;
    bool swap = false;  // copy of the drive direction, refreshed each frame

    // Stores the name at creation, which comes before every first run of the scene.
    void onCreate() override;
    void onUpdate() override;
};

}  // namespace ride
