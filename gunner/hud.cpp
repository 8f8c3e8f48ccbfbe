/*
 * Turns the GameManager's counters into what the player reads. GunnerHudInfo and HitMarker poll
 * them every frame and compare them with the values they last saw, so the code that counts need
 * not know of the display. The end menu's parts work once per opening instead, started by
 * onEnable. Both text labels keep their first text as a pattern, because filling it overwrites the
 * label.
 */
#include "gunner/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gunner/game_manager.h"
#include "gunner/movement.h"
#include "gunner/score.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"

namespace gunner {

// Legs before current count in full, and the current leg by its length less the distance still to
// go. For points at 0, 10 and 30 on a line, current 2 and the player at 15, that is 10 + (20 - 15)
// of 30, or 0.5.
float pathProgress(const std::vector<kb::Vec3>& path, int current, kb::Vec3 at) {
    if (path.size() < 2) return 0;
    float total = 0, ridden = 0;
    const int last = static_cast<int>(path.size()) - 1;
    current = std::clamp(current, 0, last);
    for (int k = 1; k <= last; ++k) {
        const float leg = kb::distance(path[static_cast<size_t>(k - 1)], path[static_cast<size_t>(k)]);
        total += leg;
        if (k < current) ridden += leg;
        else if (k == current) ridden += std::clamp(leg - kb::distance(at, path[static_cast<size_t>(k)]), 0.0f, leg);
    }
    // A path whose points all coincide has no length and gives 0.
    return total > 0 ? std::clamp(ridden / total, 0.0f, 1.0f) : 0;
}

std::string fillPattern(std::string text, const std::vector<std::string>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        char key[16];
        const int n = std::snprintf(key, sizeof key, "{%zu}", i);
        // Only the first place of each key is filled, and a key the text lacks is skipped, so a
        // translation may leave a value out.
        if (size_t at = text.find(key); at != std::string::npos) text.replace(at, static_cast<size_t>(n), values[i]);
    }
    return text;
}

void GunnerHudInfo::declare(kb::Fields<GunnerHudInfo>&) {}

void GunnerHudInfo::onUpdate() {
    auto* label = object().get<kb::TextLabel>();
    GameManager* gm = GameManager::Instance();
    if (!label || !gm) return;
    // The label's language is chosen when it first shows, before this runs.
    if (pattern_.empty()) pattern_ = label->text;
    int percent = 0;
    // Rounded down, so 100 does not show early; the open end menu forces it, even if the player
    // stopped just short of the last point.
    if (kb::Object* p = gm->mPlayer.get())
        if (auto* m = p->get<Movement>())
            percent = gm->IsMenuShowing() ? 100
                                          : static_cast<int>(std::floor(100 * pathProgress(m->path, m->current, p->position())));
    const int now[4] = {gm->droidsDowned, gm->droidCount, gm->coinsCollected, percent};
    // shown_ starts at -1, which percent never is, so the first pass always writes the label.
    if (std::equal(now, now + 4, shown_)) return;
    std::copy(now, now + 4, shown_);
    label->text = fillPattern(pattern_, {std::to_string(now[0]), std::to_string(now[1]), std::to_string(now[2]),
                                         std::to_string(now[3])});
}

void HitMarker::declare(kb::Fields<HitMarker>& f) {
    f.add("marker", &HitMarker::marker).add("duration", &HitMarker::duration, kb::FieldRange::between(0, 10));
}

void HitMarker::onUpdate() {
    GameManager* gm = GameManager::Instance();
    kb::Object* m = marker.get();
    if (!gm || !m) return;
    const double now = kb::engine().time().time;
    // A new run starts its count again.
    if (gm->shotsHit < seen_) seen_ = gm->shotsHit;
    // Several hits within one frame count as one showing, and a hit while the marker is up
    // restarts its time.
    if (gm->shotsHit > seen_) {
        seen_ = gm->shotsHit;
        hideAt_ = now + static_cast<double>(duration);
        if (!m->shownSelf()) m->setShown(true);
    } else if (m->shownSelf() && now + 1e-9 >= hideAt_) {
        m->setShown(false);
    }
}

void EndMenuTitle::declare(kb::Fields<EndMenuTitle>& f) {
    f.add("complete", &EndMenuTitle::complete).add("noHit", &EndMenuTitle::noHit);
}

void EndMenuTitle::onEnable() {
    GameManager* gm = GameManager::Instance();
    // Without a manager the run counts as one without a hit.
    const bool hit = gm && runHit(gm->Tally());
    if (kb::Object* c = complete.get()) c->setShown(hit);
    if (kb::Object* n = noHit.get()) n->setShown(!hit);
}

void EndMenuScore::declare(kb::Fields<EndMenuScore>&) {}

// Only marks the text as stale; onUpdate does the work, once the label has its text.
void EndMenuScore::onEnable() { fresh_ = false; }

void EndMenuScore::onUpdate() {
    if (fresh_) return;
    auto* label = object().get<kb::TextLabel>();
    GameManager* gm = GameManager::Instance();
    if (!label || !gm) return;
    if (pattern_.empty()) pattern_ = label->text;
    // Set only after the label and the manager were found, so a missing one is tried again next
    // frame.
    fresh_ = true;
    const RunTally t = gm->Tally();
    const int score = runScore(t), stars = runStars(t);
    kb::Store& store = kb::engine().store();
    const std::string key = bestScoreKey(gm->Level());
    int best = store.getInt(key);
    // An equal score is not stored again. best is raised here first, so a record run shows its own
    // score as the best.
    if (score > best) {
        best = score;
        store.setInt(key, best);
    }
    kb::logInfo(kb::cat("Gunner level ", gm->Level(), " score ", score, " (", t.droidsDowned, " of ", t.droidCount,
                        " droids, ", t.coins, " coins, ", t.doorbells, " doorbells, ", t.shotsHit, " of ", t.shotsFired,
                        " shots hit), ", stars, " stars, best ", best));
    label->text = fillPattern(pattern_, {std::to_string(score), starsText(stars), std::to_string(best)});
}

}  // namespace gunner
