/*
 * Works out points and stars from a run's counts, and feeds two of those counts, shots fired and
 * shots hit, from a component on each bullet. The scoring functions keep no state, so they can be
 * called at any time during a run.
 */
#include "gunner/score.h"

#include <cmath>

#include "gunner/game_manager.h"
#include "gunner/pickups.h"
#include "platform/physics/physics3d.h"

namespace gunner {

int runScore(const RunTally& t) {
    int points = kDroidPoints * t.droidsDowned + kCoinPoints * t.coins + kDoorbellPoints * t.doorbells;
    if (t.shotsFired > 0) {
        const double share = std::min(1.0, static_cast<double>(t.shotsHit) / t.shotsFired);
        // With 4 droids, 2 coins and 5 hits in 10 shots: 400 + 50, plus 400 * 0.5, makes 650.
        points += static_cast<int>(std::lround(kDroidPoints * t.droidsDowned * share));
    }
    return points;
}

int runStars(const RunTally& t) {
    // Whole numbers avoid rounding: 6 hits in 8 shots pass (24 >= 24), 5 in 7 do not (20 < 21).
    if (t.droidCount > 0 && t.droidsDowned >= t.droidCount && t.shotsHit * 4 >= t.shotsFired * 3) return 3;
    if (t.droidsDowned > 0 && t.droidsDowned * 2 >= t.droidCount) return 2;
    return 1;
}

bool runHit(const RunTally& t) { return t.shotsHit > 0 || t.droidsDowned > 0 || t.doorbells > 0; }

std::string starsText(int stars) {
    std::string s;
    for (int i = 0; i < 3; ++i) s += i < stars ? "\u2605" : "\u2606";
    return s;
}

std::string bestScoreKey(int level) { return "GunnerBest" + std::to_string(level); }

void ShotTally::declare(kb::Fields<ShotTally>&) {}

void ShotTally::onStart() {
    if (GameManager* gm = GameManager::Instance()) gm->ShotFired();
}

void ShotTally::onCollisionEnter3D(kb::Collider3D& other) {
    if (hit_) return;
    const kb::Object& o = other.object();
    if (o.name().find("android") == std::string::npos && !o.get<Doorbell>()) return;
    hit_ = true;
    if (GameManager* gm = GameManager::Instance()) gm->ShotHit();
}

}  // namespace gunner
