// What the Gunner mode shows of a run while it rides and when it ends: the
// HUD's counts and the hit marker over the crosshair, the end menu's title by
// the run's result and its score, stars and best score.
#pragma once

#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace gunner {

// How far along its path the player is, 0 to 1: the length ridden of the
// path's length, counting the leg to the point it heads for (current) by how
// much closer it has come.
float pathProgress(const std::vector<kb::Vec3>& path, int current, kb::Vec3 at);

// Fills a label's pattern: "{0}", "{1}", ... become the values in order.
std::string fillPattern(std::string pattern, const std::vector<std::string>& values);

// On the HUD's label: its text, once the label's language has been chosen, is
// the pattern. "{0}" becomes the droids downed in this run, "{1}" the droids
// there are to shoot in it, "{2}" the coins picked up, "{3}" the percentage of
// the path ridden. The text is made again only when a number changes.
class GunnerHudInfo : public kb::Component {
public:
    static void declare(kb::Fields<GunnerHudInfo>& f);
    void onUpdate() override;

private:
    std::string pattern_;
    int shown_[4] = {-1, -1, -1, -1};
};

// Over the crosshair: shows marker for duration seconds whenever a shot of the
// run hits a droid or a doorbell.
class HitMarker : public kb::Component {
public:
    kb::ObjectRef marker;
    float duration = 0.25f;
    static void declare(kb::Fields<HitMarker>& f);
    void onUpdate() override;

private:
    int seen_ = 0;
    double hideAt_ = 0;
};

// On the end menu: shows complete when the run hit something, noHit when no
// shot of it did, each time the menu opens.
class EndMenuTitle : public kb::Component {
public:
    kb::ObjectRef complete;
    kb::ObjectRef noHit;
    static void declare(kb::Fields<EndMenuTitle>& f);
    void onEnable() override;
};

// On the end menu's label "Score": each time the menu opens, the run's score
// ("{0}"), its stars ("{1}") and the level's best score ("{2}"), which it
// stores under "GunnerBest" + the level number when this run beat it.
class EndMenuScore : public kb::Component {
public:
    static void declare(kb::Fields<EndMenuScore>& f);
    void onEnable() override;
    void onUpdate() override;

private:
    std::string pattern_;
    bool fresh_ = false;
};

}  // namespace gunner
