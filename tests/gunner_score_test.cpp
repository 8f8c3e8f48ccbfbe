// The Gunner mode's stakes: the score of a run and its stars, the best score
// kept per level, coins, doorbells and their shower, the HUD's counts, the hit
// marker and the end menu's title by the run's result; and the feedback of a
// hit (flash, sparks, crackle), of a live droid (hum, glowing eye) and of a
// shot (the view's kick).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "gunner/fades.h"
#include "gunner/game_manager.h"
#include "gunner/hit_looks.h"
#include "gunner/hud.h"
#include "gunner/movement.h"
#include "gunner/pickups.h"
#include "gunner/score.h"
#include "gunner/shooting.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics3d.h"
#include "platform/render/render3d.h"
#include "platform/play/driver.h"
#include "tests/harness.h"

namespace {

using gunner::GameManager;
using gunner::RunTally;

TEST(GunnerScore, TheScoreAndStarsOfARun) {
    struct Case {
        const char* what;
        RunTally run;  // downed, of, coins, doorbells, fired, hit
        int score, stars;
        bool hit;
    };
    // The scores here come to 25 a coin, 50 a doorbell and 100 a droid, with the droids' part
    // raised again by the share of shots that hit. Nine droids, three coins, one bell and 9 hits
    // of 12 make 900 + 75 + 50 + 675 = 1700. With 12 hits of 17 the raise is 847.06, and the
    // fraction is dropped. Half the droids bring the second star; the third needs all of them and
    // at least three hits in four.
    const Case cases[] = {
        {"nothing done", {0, 12, 0, 0, 0, 0}, 0, 1, false},
        {"shots that all missed", {0, 12, 0, 0, 8, 0}, 0, 1, false},
        {"coins alone", {0, 12, 4, 0, 0, 0}, 100, 1, false},
        {"a doorbell and its five coins", {0, 12, 5, 1, 1, 1}, 175, 1, true},
        {"one droid with one shot", {1, 12, 0, 0, 1, 1}, 200, 1, true},
        {"half the droids, half the shots", {6, 12, 0, 0, 12, 6}, 900, 2, true},
        {"nine of twelve, three shots in four", {9, 12, 3, 1, 12, 9}, 1700, 2, true},
        {"every droid, three shots in four", {12, 12, 0, 0, 16, 12}, 2100, 3, true},
        {"every droid, under three in four", {12, 12, 0, 0, 17, 12}, 2047, 2, true},
        {"every droid, no miss, coins and bells", {12, 12, 10, 2, 14, 14}, 2750, 3, true},
        {"no droid was there to shoot", {0, 0, 2, 0, 0, 0}, 50, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gunner::runScore(c.run), c.score);
        EXPECT_EQ(gunner::runStars(c.run), c.stars);
        EXPECT_EQ(gunner::runHit(c.run), c.hit);
    }
    EXPECT_EQ(gunner::starsText(1), "★☆☆");
    EXPECT_EQ(gunner::starsText(3), "★★★");
    EXPECT_EQ(gunner::bestScoreKey(1), "GunnerBest1");
}

// The second argument is the index of the point the player is heading for, so the legs before it
// count as ridden and the current leg counts by the distance still left to that point. The path is
// 10 + 20 + 10 = 40 long: heading for point 1 from z 5 gives 5 / 40 = 0.125.
TEST(GunnerScore, ProgressAlongThePath) {
    const std::vector<kb::Vec3> path{{0, 0, 0}, {0, 0, 10}, {0, 0, 30}, {10, 0, 30}};
    struct Case {
        int current;
        kb::Vec3 at;
        float progress;
    };
    // In the last case the player is some 50 away from point 3, more than that leg's length of 10.
    // None of the leg counts then, and progress stays at 30 / 40 = 0.75 instead of falling below
    // the points already passed.
    const Case cases[] = {
        {0, {0, 0, 0}, 0},        {1, {0, 0, 0}, 0},    {1, {0, 0, 5}, 0.125f}, {2, {0, 0, 10}, 0.25f},
        {2, {0, 0, 20}, 0.5f},    {3, {0, 0, 30}, 0.75f}, {3, {10, 0, 30}, 1},  {3, {5, 0, 80}, 0.75f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(gunner::pathProgress(path, c.current, c.at), c.progress, 1e-5f) << c.current << " " << c.at.z;
    // A path of one point has no length to divide by, and must give 0.
    EXPECT_EQ(gunner::pathProgress({{1, 2, 3}}, 0, {}), 0);
}

struct GunnerStakes : test::GameTest {
    void SetUp() override {
        GameTest::SetUp();
        start("GameScene");
        session->step();
    }
    GameManager& manager() { return *GameManager::Instance(); }
    kb::Object* camera() { return find("Player/PlayerCamera"); }
    std::string text(const std::string& path) { return find(path)->get<kb::TextLabel>()->text; }
    // A reference to the label's own text, looked up anew at each call, so it reads what the HUD
    // shows at that moment.
    const std::string& hud() { return find("GunnerHud/Counts")->get<kb::TextLabel>()->text; }
    // Turns the direction from the camera to the point into the two angles in degrees: yaw is 0
    // along +z, and pitch is negative for a point above the camera. The step afterwards lets the
    // camera take up the new angles before a shot.
    void aimAt(kb::Vec3 p) {
        auto& looking = *camera()->get<gunner::MouseLooking>();
        const kb::Vec3 d = p - camera()->position();
        looking.yRotation = std::atan2(d.x, d.z) * 57.29578f;
        looking.xRotation = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * 57.29578f;
        session->step();
    }
    // One shot takes two frames, the button down in the first and up in the second, so that the
    // next call is a fresh press.
    void fire() {
        engine().input().pushFire(true);
        session->step();
        engine().input().pushFire(false);
        session->step();
    }
    // The 0.6 seconds give the bullet time to reach its target before the caller reads any counts.
    void aimAndFireAt(kb::Vec3 p) {
        aimAt(p);
        fire();
        runFor(0.6);
    }
    // The limit is two minutes at 60 steps a second, so a ride that never ends fails instead of
    // hanging. An ASSERT leaves only this helper, not the test that called it.
    void rideToTheEndMenu() {
        for (int i = 0; i < 60 * 120 && !find("EndMenu")->shown(); ++i) session->step();
        ASSERT_TRUE(find("EndMenu")->shown()) << "no end menu in two minutes";
        runFor(0.1);
    }
    // The menu does not close on the press itself, since the fader darkens first. Up to 120 steps
    // are allowed for that, and on return the next run has only just opened.
    void click(const std::string& button) {
        press(button);
        session->step();
        release(button);
        for (int i = 0; i < 120 && find("EndMenu")->shown(); ++i) session->step();
        ASSERT_FALSE(find("EndMenu")->shown()) << button;
    }
    // A copy of a template the builders placed (top-level, shown).
    kb::Object* placed(const std::string& name) {
        kb::Object* o = engine().find(name, true);
        return o && !o->parent() ? o : nullptr;
    }
    // Rides on past the wall of the start (the droids stand beyond it).
    void rideOnToTheDroids() {
        for (int i = 0; i < 60 * 30 && manager().PlayerPosition().z < 75; ++i) session->step();
        ASSERT_GE(manager().PlayerPosition().z, 75);
    }
    // The droid standing nearest the player.
    kb::Object* nearestDroid() {
        kb::Object* best = nullptr;
        float d = 1e9f;
        for (int i = 1; i <= 40; ++i)
            if (kb::Object* o = find("android" + std::to_string(i)); o && !o->get<gunner::DroidController>()->isDead) {
                const float di = kb::distance(o->position(), manager().PlayerPosition());
                if (di < d) d = di, best = o;
            }
        return best;
    }
};

TEST_F(GunnerStakes, TheBestScoreIsStoredPerLevelAndNeverLowered) {
    // A run that shoots one droid and rides through every coin of the level
    // (fourteen) beats no stored best: it is stored.
    rideOnToTheDroids();
    kb::Object* droid = nearestDroid();
    ASSERT_NE(droid, nullptr);
    // A droid's position is at its feet, so the aim goes 1.6 higher, into the body.
    aimAndFireAt(droid->position() + kb::Vec3{0, 1.6f, 0});
    ASSERT_EQ(manager().droidsDowned, 1);
    rideToTheEndMenu();
    EXPECT_EQ(manager().coinsCollected, 14);
    // One droid with one shot gives 100 + 100, and fourteen coins give 350: 550 in all.
    EXPECT_EQ(text("GameManager/EndMenu/Score"), "Score 550  ★☆☆  Best 550");
    EXPECT_EQ(store().getInt("GunnerBest0"), 550);
    // Storing one level's best must not create an entry for the other.
    EXPECT_FALSE(store().has("GunnerBest1"));

    // A worse run (the coins are back for it, the droid is not) shows the best
    // it did not beat, and leaves it stored.
    click("Restart");
    rideToTheEndMenu();
    // Only the fourteen coins count this time, 14 * 25 = 350, and the stored 550 stands.
    EXPECT_EQ(text("GameManager/EndMenu/Score"), "Score 350  ★☆☆  Best 550");
    EXPECT_EQ(store().getInt("GunnerBest0"), 550);

    // The other level keeps its own.
    click("Next");
    rideToTheEndMenu();
    EXPECT_EQ(text("GameManager/EndMenu/Score"), "Score 350  ★☆☆  Best 350");
    EXPECT_EQ(store().getInt("GunnerBest0"), 550);
    EXPECT_EQ(store().getInt("GunnerBest1"), 350);

    // Kept across a restart of the game.
    start("GameScene");
    session->step();
    rideToTheEndMenu();
    EXPECT_EQ(text("GameManager/EndMenu/Score"), "Score 350  ★☆☆  Best 550");
    EXPECT_EQ(store().getInt("GunnerBest0"), 550);
    // The captured log still holds the lines from before the second start. The later runs of level
    // 0 scored 350, so only the first run's line matches.
    EXPECT_EQ(logLines("Gunner level 0 score 550 (1 of 22 droids, 14 coins, 0 doorbells, 1 of 1 shots hit)").size(), 1u);
}

TEST_F(GunnerStakes, TheTitleReadsByTheRunsResult) {
    // Shots that miss are no hit.
    aimAt(camera()->position() + kb::Vec3{0, 40, 10});
    fire();
    runFor(0.6);
    rideToTheEndMenu();
    // Makes sure a shot really was fired, so that the title follows from the lack of hits and not
    // from the lack of shots.
    EXPECT_EQ(manager().shotsFired, 1);
    EXPECT_TRUE(find("GameManager/EndMenu/NoHitTitle")->shown());
    EXPECT_FALSE(find("GameManager/EndMenu/Title")->shown());
    EXPECT_EQ(text("GameManager/EndMenu/NoHitTitle"), "Not a single hit");

    click("Restart");
    rideOnToTheDroids();
    kb::Object* droid = nearestDroid();
    aimAndFireAt(droid->position() + kb::Vec3{0, 1.6f, 0});
    rideToTheEndMenu();
    EXPECT_TRUE(find("GameManager/EndMenu/Title")->shown());
    EXPECT_FALSE(find("GameManager/EndMenu/NoHitTitle")->shown());
    EXPECT_EQ(text("GameManager/EndMenu/Title"), "Level complete!");
}

TEST_F(GunnerStakes, ACoinCountsOnceAndADoorbellRungByAShotSendsItsShower) {
    kb::Object* coin = placed("Coin");
    ASSERT_NE(coin, nullptr);
    runFor(0.2);
    // Ridden through (brought to the player here), then left and met again.
    coin->setPosition(manager().PlayerPosition() + kb::Vec3{0, 0, 3});
    runFor(0.2);
    EXPECT_EQ(manager().coinsCollected, 1);
    EXPECT_FALSE(find("Coin/Look")->shown()) << "its look goes";
    // The blank after the 1 keeps counts such as 10 or 14 from matching.
    EXPECT_NE(hud().find("Coins 1 "), std::string::npos) << hud();
    // Taken far off first so that the contact ends; putting it back on the player then begins a
    // new one, which must not count again.
    coin->setPosition(manager().PlayerPosition() + kb::Vec3{0, 0, 30});
    runFor(0.2);
    coin->setPosition(manager().PlayerPosition());
    runFor(0.2);
    EXPECT_EQ(manager().coinsCollected, 1) << "once each";
    EXPECT_EQ(logLines("Coin picked up: Coin at (").size(), 1u);

    // A doorbell shot: rung once, its five coins fly to the player and count.
    kb::Object* bell = placed("Doorbell");
    ASSERT_NE(bell, nullptr);
    // The ride goes on, so the bell is set 12 ahead of where the camera is now, and one step
    // passes before the aim is taken.
    bell->setPosition(camera()->position() + kb::Vec3{0, 0, 12});
    session->step();
    aimAndFireAt(bell->position());
    EXPECT_EQ(logLines("Ding dong! Bullet-1 rang Doorbell").size(), 1u);
    EXPECT_EQ(manager().doorbellsRung, 1);
    // A doorbell counts as a hit just as a droid does.
    EXPECT_EQ(manager().shotsHit, 1);
    runFor(1.5);
    // One coin ridden through before, plus five from the shower.
    EXPECT_EQ(manager().coinsCollected, 6) << "the shower's five";
    bell->setPosition(camera()->position() + kb::Vec3{0, 0, 12});
    session->step();
    aimAndFireAt(bell->position());
    EXPECT_EQ(manager().doorbellsRung, 1) << "rung once";
    EXPECT_EQ(manager().shotsFired, 2);
    // A bell already rung still stops a bullet and counts for accuracy, but gives no second ring
    // and no more coins.
    EXPECT_EQ(manager().shotsHit, 2) << "the second shot hit it too";
    runFor(1.5);
    EXPECT_EQ(manager().coinsCollected, 6);
    EXPECT_EQ(logLines("Ding dong!").size(), 1u);
    EXPECT_TRUE(logLines(" error ").empty());
}

TEST_F(GunnerStakes, TheHudCountsTheLogsHitsAndTheMarkerShowsEachHit) {
    // The HUD's four numbers: downed, to shoot, coins, percent ridden.
    int m[5] = {};
    // Reads the HUD line into m[1] to m[4]; m[0] is unused. The extra %c has to read the percent
    // sign, because sscanf would report the four numbers as read even if nothing followed them.
    auto counts = [&] {
        char rest = 0;
        return std::sscanf(hud().c_str(), "Droids %d/%d   Coins %d   Ride %d%c", &m[1], &m[2], &m[3], &m[4], &rest) == 5 &&
               rest == '%';
    };
    ASSERT_TRUE(counts()) << hud();
    const int toShoot = m[2];
    EXPECT_EQ(toShoot, manager().droidCount);
    EXPECT_GT(toShoot, 0);
    kb::Object* marker = find("Hud/HitMarker");
    rideOnToTheDroids();
    int lastProgress = 0;
    for (int shot = 1; shot <= 3; ++shot) {
        kb::Object* droid = nearestDroid();
        ASSERT_NE(droid, nullptr);
        aimAt(droid->position() + kb::Vec3{0, 1.6f, 0});
        fire();
        // Looked at twice, about 0.1 and 0.4 seconds after the shot: the marker must be on at the
        // first and off at the second.
        runFor(0.1);
        EXPECT_TRUE(marker->shown()) << "shot " << shot;
        runFor(0.3);
        EXPECT_FALSE(marker->shown()) << "a quarter of a second";
        ASSERT_TRUE(counts()) << hud();
        // The HUD's count is checked against the log and then against the number of shots, so the
        // two cannot be wrong together unseen.
        EXPECT_EQ(m[1], static_cast<int>(logLines("BOOM!! Bullet-").size()));
        EXPECT_EQ(m[1], shot);
        EXPECT_EQ(m[2], toShoot);
        EXPECT_GE(m[4], lastProgress);
        lastProgress = m[4];
        runFor(0.5);
    }
    EXPECT_GT(lastProgress, 0);
    // A miss shows no marker.
    aimAt(camera()->position() + kb::Vec3{0, 40, 10});
    fire();
    runFor(0.1);
    EXPECT_FALSE(marker->shown());
    rideToTheEndMenu();
    ASSERT_TRUE(counts()) << hud();
    EXPECT_EQ(m[4], 100);
    // Three shots at droids and the miss, which adds to the shots fired but not to the hits.
    EXPECT_EQ(manager().shotsFired, 4);
    EXPECT_EQ(manager().shotsHit, 3);
}

TEST_F(GunnerStakes, TheRideEndsAtRestOnTheLastPoint) {
    rideToTheEndMenu();
    kb::Object* player = find("Player");
    const kb::Vec3 last = player->get<gunner::Movement>()->path.back();
    auto speed = [&] { return player->get<kb::RigidBody3D>()->velocity().length(); };
    runFor(2);
    // Checked on each of 120 frames, since a single look could catch a body that circles the point
    // at a slow or near moment.
    for (int i = 0; i < 120; ++i) {
        session->step();
        EXPECT_LT(speed(), 0.5f) << "settled, not circling";
        EXPECT_LT(kb::distance(player->position(), last), 2.0f);
    }
    EXPECT_TRUE(find("EndMenu")->shown());
    // A restart rides again at full speed.
    click("Restart");
    runFor(3);
    // Whatever brings the player to rest at the end must not last into the next run.
    EXPECT_GT(speed(), 15.0f);
}

// Counts the starts of a clip since the engine began, keeping one-shot plays apart from those of a
// source. The total only grows, so a later call also tells whether a sound was started again.
int startsOf(kb::Engine& e, const std::string& clip, bool oneShot) {
    int n = 0;
    for (const kb::PlayRecord& r : e.audio().started()) n += r.clip == clip && r.oneShot == oneShot;
    return n;
}

TEST_F(GunnerStakes, ADownedDroidFlashesThrowsSparksAndCracklesALiveOneHumsAndGlows) {
    rideOnToTheDroids();
    kb::Object* droid = nearestDroid();
    ASSERT_NE(droid, nullptr);
    kb::Object* glow = droid->find("Eye/Glow");
    kb::Object* hum = droid->find("Hum");
    ASSERT_TRUE(glow && hum);
    // Alive and near: it hums, and its eye's glow pulses.
    std::vector<float> sizes;
    for (int i = 0; i < 40; ++i) {
        session->step();
        sizes.push_back(glow->localScale().x);
    }
    EXPECT_TRUE(glow->shown());
    EXPECT_GT(*std::max_element(sizes.begin(), sizes.end()) - *std::min_element(sizes.begin(), sizes.end()), 0.2f);
    EXPECT_TRUE(hum->get<kb::AudioSource>()->playing());
    EXPECT_GT(hum->get<kb::AudioSource>()->volume, 0.0f);
    // The first droid by number that stands more than 90 away, not the farthest one.
    kb::Object* far = nullptr;
    for (int i = 1; i <= 40 && !far; ++i)
        if (kb::Object* o = find("android" + std::to_string(i));
            o && kb::distance(o->position(), manager().PlayerPosition()) > 90)
            far = o;
    ASSERT_NE(far, nullptr);
    EXPECT_FALSE(far->find("Hum")->get<kb::AudioSource>()->playing()) << "out of range: silent";

    // Kept from before the shot, to compare with once the flash has passed.
    const kb::Color body = droid->find("Body")->get<kb::MeshRenderer>()->color;
    aimAt(droid->position() + kb::Vec3{0, 1.6f, 0});
    fire();
    runFor(0.05);
    ASSERT_TRUE(droid->get<gunner::DroidController>()->isDead);
    const kb::Color flash = droid->get<gunner::HitFlash>()->flashColor;
    for (const char* part : {"Body", "Head", "Eye", "LeftLeg"}) {
        const kb::Color c = droid->find(part)->get<kb::MeshRenderer>()->color;
        EXPECT_EQ(c.r, flash.r) << part;
        EXPECT_EQ(c.g, flash.g) << part;
    }
    int sparks = 0;
    // Each lookup gives one object, so a spark is renamed once counted and the next lookup finds
    // another. The 200 rounds are merely a bound well above the twelve expected.
    for (int i = 0; i < 200; ++i)
        if (kb::Object* s = engine().find("Spark", true); s && !s->parent()) {
            ++sparks;
            s->setName("counted");
        }
    EXPECT_EQ(sparks, 12);
    EXPECT_EQ(startsOf(engine(), "hit", true), 1);
    EXPECT_EQ(startsOf(engine(), "droid_down", false), 1);
    runFor(0.2);
    EXPECT_EQ(droid->find("Body")->get<kb::MeshRenderer>()->color, body) << "the flash is short";
    // Asks for the glow's own switch, so a hidden parent could not make this pass.
    EXPECT_FALSE(glow->shownSelf()) << "the eye goes out";
    EXPECT_FALSE(hum->get<kb::AudioSource>()->playing()) << "the hum stops";
    runFor(0.5);
    EXPECT_EQ(engine().find("counted"), nullptr) << "the sparks are gone";
    // The falling droid has not set off the hit sound a second time.
    EXPECT_EQ(startsOf(engine(), "hit", true), 1);
}

TEST_F(GunnerStakes, EachShotKicksTheViewUpWithoutMovingTheAim) {
    auto& looking = *camera()->get<gunner::MouseLooking>();
    runFor(0.5);
    // Taken before the shot, as the direction that both the kicked view and the bullet are
    // measured against.
    const kb::Quat aim = kb::Quat::euler(looking.xRotation, looking.yRotation, 0);
    EXPECT_EQ(camera()->rotation(), aim);
    engine().input().pushFire(true);
    session->step();
    engine().input().pushFire(false);
    session->step();
    // The view tilts up (its forward rises) and the bullet flies along the aim.
    EXPECT_GT(camera()->forward().y, aim.rotate({0, 0, 1}).y + 0.01f);
    kb::Object* bullet = find("Bullet-1");
    ASSERT_NE(bullet, nullptr);
    const kb::Vec3 v = kb::normalize(bullet->get<kb::RigidBody3D>()->velocity());
    // The view has risen by more than 0.01 while the bullet stays within 0.01 of the aim, so the
    // kick cannot have steered it.
    EXPECT_NEAR(v.y, aim.rotate({0, 0, 1}).y, 0.01f);
    runFor(0.2);
    EXPECT_EQ(camera()->rotation(), kb::Quat::euler(looking.xRotation, looking.yRotation, 0)) << "eased back";
}

// The ride starts while the opening fade is still dark: no droid can be shot
// until it is clear (each is out of sight of the camera, behind the start's
// wall), at a level's first start, after a restart and after Next.
TEST_F(GunnerStakes, NoDroidCanBeShotBeforeTheOpeningFadeIsClear) {
    auto& fader = *find("Player/PlayerCamera/Fader")->get<gunner::FadeController>();
    // Looks from the camera towards each living droid for as long as the opening fade lasts. It
    // has to be called at once after a start, a restart or Next, while sceneStarting is still set.
    auto checkWhileDark = [&](const char* when) {
        SCOPED_TRACE(when);
        int frames = 0, rays = 0;
        // The game steps in the loop's own increment, so the frames skipped below still move the
        // ride on. The limit of ten seconds ends the loop if the fade never does.
        for (; fader.sceneStarting && frames < 60 * 10; ++frames, session->step()) {
            if (frames % 3) continue;
            const kb::Vec3 eye = camera()->position();
            for (int i = 1; i <= 40; ++i) {
                kb::Object* droid = find("android" + std::to_string(i));
                if (!droid || droid->get<gunner::DroidController>()->isDead) continue;
                // Four heights, from low on the droid to above its middle, since a wall may hide
                // the legs and leave the head in view.
                for (float up : {0.6f, 1.6f, 2.6f, 3.2f}) {
                    const kb::Vec3 to = droid->position() + kb::Vec3{0, up, 0};
                    const kb::Vec3 dir = kb::normalize(to - eye);
                    // From just outside the player's own capsule.
                    const kb::Vec3 from = eye + dir * 1.2f;
                    kb::RaycastHit3D hit;
                    ++rays;
                    // The ray reaches 2 beyond the point aimed at, so it should always meet
                    // something, either cover or the droid. Meeting nothing means there is no
                    // cover in between, and that fails too.
                    if (!engine().physics3d().raycast(from, dir, kb::distance(from, to) + 2, hit)) {
                        ADD_FAILURE() << droid->name() << " in plain sight at " << frames / 60.0 << " s";
                        return;
                    }
                    // The collider hit may sit on a part of the droid, so the search climbs
                    // through its parents.
                    for (kb::Object* o = &hit.collider->object(); o; o = o->parent())
                        if (o == droid) {
                            ADD_FAILURE() << droid->name() << " can be shot at " << frames / 60.0 << " s, from "
                                          << eye.x << "," << eye.y << "," << eye.z;
                            return;
                        }
                }
            }
        }
        EXPECT_FALSE(fader.sceneStarting);
        EXPECT_GT(frames, 60 * 4) << "the fade takes over four seconds";
        // Guards against a pass with nothing tested. Over 240 frames, one in three looked at, four
        // droids at four heights already make 80 * 16 = 1280 rays.
        EXPECT_GT(rays, 1000);
    };
    checkWhileDark("the first start");
    rideToTheEndMenu();
    click("Restart");
    checkWhileDark("a restart");
    rideToTheEndMenu();
    click("Next");
    checkWhileDark("the next level");
}

}  // namespace
