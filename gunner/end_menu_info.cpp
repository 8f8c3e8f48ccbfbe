/*
 * Fills a label's two placeholders once per enabling: onEnable marks the text stale, and the first
 * update that finds both label and manager rewrites it from the kept pattern.
 */
#include "gunner/end_menu_info.h"

#include "gunner/game_manager.h"

namespace gunner {

void EndMenuInfo::declare(kb::Fields<EndMenuInfo>& f) { f.add("what", &EndMenuInfo::what); }

void EndMenuInfo::onEnable() { fresh_ = false; }

void EndMenuInfo::onUpdate() {
    // The label's language is chosen when it first shows, before this runs.
    if (fresh_) return;
    auto* label = object().get<kb::TextLabel>();
    GameManager* gm = GameManager::Instance();
    if (!label || !gm) return;
    // Kept from the first fill only, because that fill overwrites the placeholders in the label.
    if (pattern_.empty()) pattern_ = label->text;
    const bool droids = what == "droids";
    const int a = droids ? gm->droidsDowned : gm->Level() + 1;
    const int b = droids ? gm->droidCount : gm->LevelCount();
    std::string text = pattern_;
    for (auto [key, n] : {std::pair{"{0}", a}, std::pair{"{1}", b}})
        if (size_t at = text.find(key); at != std::string::npos) text.replace(at, 3, std::to_string(n));
    label->text = text;
    fresh_ = true;
}

}  // namespace gunner
