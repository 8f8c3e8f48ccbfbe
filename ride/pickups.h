// Pickups and the sounds around them: the pickup itself (Coin), the vehicle's
// pickup-sound trigger (BababanSound) and the head's crash-sound trigger (crash).
#pragma once

#include <string>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/physics/physics2d.h"

namespace ride {

// A pickup: the player entering it takes it, once per run (its own sound plays
// whatever the setting).
class Coin : public kb::Component {
public:
    kb::ObjectRef bananas;  // the pickup's visible part, hidden when taken
    static void declare(kb::Fields<Coin>& f);
    void onTriggerEnter2D(kb::Collider2D& other) override;

private:
    bool taken = false;  // a pickup ridden through again counts nothing
};

// On the vehicle: a pickup ("item") entering its trigger plays the pickup sound once.
class BababanSound : public kb::Component {
public:
    std::string impact;  // the clip
    static void declare(kb::Fields<BababanSound>& f);
    void onStart() override;
    void onTriggerEnter2D(kb::Collider2D& other) override;

private:
    kb::AudioSource* audioSource = nullptr;
};

// The rider's head ("head") entering this trigger plays its sound; the run goes on.
class crash : public kb::Component {
public:
    void onTriggerEnter2D(kb::Collider2D& other) override;
};

}  // namespace ride
