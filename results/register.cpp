/*
 * Enters the component types of the result panels and the games service in the kb registry, each
 * under a string equal to its class name. A new type needs both its include above and an add
 * below.
 */
#include "results/register.h"

#include "platform/core/fields.h"
#include "results/achievement_notice.h"
#include "results/leaderboards.h"
#include "results/main_result.h"
#include "results/screen_texts.h"
#include "results/scoreshow.h"
#include "results/sign_in.h"
#include "results/record_ghost.h"
#include "results/world_record.h"

namespace results {

void registerComponents() {
    registerScreenTexts();
    kb::Registry& r = kb::Registry::get();
    r.add<Scoreshow>("Scoreshow");
    r.add<showscorelosegame>("showscorelosegame");
    r.add<MainResult>("MainResult");
    // The games service: sign-in, leaderboards, achievements, world records.
    r.add<GooglePlayServices>("GooglePlayServices");
    // The spelling is the registered key: changing the string, even to correct it, changes the
    // name the type is found by.
    r.add<GPGAutenfication>("GPGAutenfication");
    r.add<HideAfter>("HideAfter");
    r.add<GPSLeaderboard>("GPSLeaderboard");
    r.add<GPGLeader>("GPGLeader");
    r.add<GPGAchivments>("GPGAchivments");
    r.add<AchievementNotice>("AchievementNotice");
    r.add<WorldRecord>("WorldRecord");
    r.add<WorldRecordVantor>("WorldRecordVantor");
    r.add<RecordGhost>("RecordGhost");
}

}  // namespace results
