// What the player collects and rings on the way: coins picked up by riding
// through them, and doorbells that a shot rings, which sends a shower of coins
// to the player.
#pragma once

#include "platform/core/engine.h"

namespace gunner {

// On the coin template, so on every coin: picked up once, when the player
// comes within radius of it. The drawn part (look) then hides and the coin's
// audio source plays; the game manager counts it. It is back for the next run
// of the level (a restart). A coin of a doorbell's shower flies at the player
// at homingSpeed and goes once picked up.
class CoinPickup : public kb::Component {
public:
    float radius = 4;        // world units from the player's centre
    float homingSpeed = 0;   // world units a second toward the player; 0 stays put
    kb::ObjectRef look;      // hidden once picked up
    static void declare(kb::Fields<CoinPickup>& f);

    bool collected() const { return collected_; }
    void onUpdate() override;

private:
    bool collected_ = false;
    int run_ = -1;  // the game manager's run in which it was picked up
};

// On the doorbell template, so on every doorbell: the first projectile to hit
// it rings it (its audio source plays, the game manager counts it, the look
// takes rungColor) and opens its bonus: showerCoins copies of the coin
// template burst out of the bell and fly to the player.
class Doorbell : public kb::Component {
public:
    kb::ObjectRef coin;          // the template of the shower's coins
    int showerCoins = 5;
    float showerSpeed = 45;      // the shower's flight toward the player
    kb::ObjectRef look;          // takes rungColor once rung
    kb::Color rungColor{0.55f, 0.9f, 0.45f, 1};
    static void declare(kb::Fields<Doorbell>& f);

    bool rung() const { return rung_; }
    void onCollisionEnter3D(kb::Collider3D& other) override;

private:
    bool rung_ = false;
};

}  // namespace gunner
