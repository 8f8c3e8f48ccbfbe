// The score of one run of a Gunner level: what the run did (droids downed,
// coins picked up, doorbells rung, shots fired and shots that hit), the points
// and stars that makes, and the best score kept for each level.
#pragma once

#include <string>

#include "platform/core/engine.h"

namespace gunner {

// What one run of a level did (GameManager keeps the run's counts).
struct RunTally {
    int droidsDowned = 0;
    int droidCount = 0;  // the droids there were to shoot in the run
    int coins = 0;
    int doorbells = 0;
    int shotsFired = 0;
    int shotsHit = 0;  // shots that hit a droid or a doorbell
};

// Points for each thing done, and for aim.
inline constexpr int kDroidPoints = 100;
inline constexpr int kCoinPoints = 25;
inline constexpr int kDoorbellPoints = 50;

// 100 a droid, 25 a coin, 50 a doorbell, and an aim bonus of 100 a droid times
// the share of shots that hit (so a run that never misses doubles its droids'
// points), rounded to the nearest point.
int runScore(const RunTally& t);
// 1 to 3: three for every droid downed with at least three shots in four on
// target, two for at least half of them downed, one otherwise.
int runStars(const RunTally& t);
// Whether any shot of the run hit something (a droid or a doorbell).
bool runHit(const RunTally& t);
// Three stars, the earned ones filled: "★★☆".
std::string starsText(int stars);
// The settings key of a level's best score: "GunnerBest" + the level number.
std::string bestScoreKey(int level);

// On the bullet template, so on every bullet: tells the game manager of the
// shot when the bullet first runs, and of its first hit on a droid (an object
// named with "android") or a doorbell; a bullet counts as one hit at most.
class ShotTally : public kb::Component {
public:
    static void declare(kb::Fields<ShotTally>& f);
    void onStart() override;
    void onCollisionEnter3D(kb::Collider3D& other) override;

private:
    bool hit_ = false;
};

}  // namespace gunner
