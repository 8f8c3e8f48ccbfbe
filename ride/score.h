// The pickup counter: "N / 3" on its own label.
#pragma once

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace ride {

class Score : public kb::Component {
public:
    static int scoreAmount;       // pickups taken in this run
    static int scoreAmounttotal;  // reset with the count; nothing reads it

    void onStart() override;
    void onUpdate() override;

private:
    kb::TextLabel* scoreText = nullptr;
};

}  // namespace ride
