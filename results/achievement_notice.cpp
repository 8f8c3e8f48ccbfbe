#include "results/achievement_notice.h"

#include "platform/services/games_data.h"
#include "platform/services/games_service.h"
#include "platform/store/store.h"
#include "platform/core/texts.h"

namespace results {

namespace {

struct Announcement {
    std::string id;
    double at = 0;  // unscaled time of the announcement
};

// Class-wide, so an answer that arrives as one scene gives way to the next still shows.
std::vector<Announcement> g_waiting;

// How long an announcement made while no notice runs waits for one to start.
constexpr double kWaitSeconds = 3;

}  // namespace

void AchievementNotice::declare(kb::Fields<AchievementNotice>& f) {
    f.add("notice", &AchievementNotice::notice).add("title", &AchievementNotice::title);
    f.add("seconds", &AchievementNotice::seconds, kb::FieldRange::above(0));
}

void AchievementNotice::announce(const std::string& id) {
    g_waiting.push_back({id, kb::engine().time().unscaledTime});
}

size_t AchievementNotice::waiting() { return g_waiting.size(); }

std::string AchievementNotice::nameOf(const std::string& id) {
    const int column = kb::languageColumn(kb::engine().store().getString("Language"));
    for (const kb::AchievementDef& a : kb::gamesAchievements())
        if (a.id == id && static_cast<size_t>(column) < a.title.size()) return a.title[static_cast<size_t>(column)];
    return id;
}

void AchievementNotice::onStart() {
    if (notice) notice->setShown(false);
    // What was announced while no notice ran is told only if it is fresh (and
    // of this engine's clock: a test's next game starts its clock again).
    const double now = kb::engine().time().unscaledTime;
    std::erase_if(g_waiting, [now](const Announcement& a) { return now - a.at > kWaitSeconds || now < a.at; });
}

void AchievementNotice::onUpdate() {
    if (until >= 0 && kb::engine().time().unscaledTime >= until) {
        until = -1;
        if (notice) notice->setShown(false);
    }
    if (until < 0 && !g_waiting.empty()) showNext();
}

void AchievementNotice::showNext() {
    const std::string id = std::move(g_waiting.front().id);
    g_waiting.erase(g_waiting.begin());
    const std::string name = nameOf(id);
    if (title) title->text = name;
    if (notice) notice->setShown(true);
    until = kb::engine().time().unscaledTime + seconds;
    kb::logInfo("achievement unlocked: " + id + " (" + name + ")");
}

}  // namespace results
