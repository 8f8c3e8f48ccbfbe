// The notice that tells the player an achievement was just unlocked: a small
// card in a corner of the screen, clear of the buttons, with "Achievement
// unlocked" (a localized label of the scene) over the achievement's name in
// the player's language (its title in assets/games/achievements.txt). It goes
// by itself after a few seconds; several unlocked at once show one after another.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace results {

// On an object that is always shown (the Ride's panels, the Gunner mode's
// play scene); notice is the card it shows and hides.
class AchievementNotice : public kb::Component {
public:
    kb::ObjectRef notice;          // the card, hidden while there is nothing to tell
    kb::Ref<kb::TextLabel> title;  // on the card: the achievement's name
    float seconds = 4;             // how long each name stays up (real seconds: a pause does not hold it)

    static void declare(kb::Fields<AchievementNotice>& f);
    void onStart() override;
    void onUpdate() override;

    // Called when the games service says an achievement has just been
    // unlocked: the notice of the running scene shows it, or the next one that
    // starts within a few seconds (the answer may come as the scene changes).
    static void announce(const std::string& id);
    // The achievement's name in the stored language (its id when the game does not define it).
    static std::string nameOf(const std::string& id);
    // Announcements still waiting to be shown.
    static size_t waiting();

private:
    void showNext();
    double until = -1;  // unscaled time at which the card goes; -1 while hidden
};

}  // namespace results
