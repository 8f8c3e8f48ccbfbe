/*
 * Runs the things a player collects or rings in a level, with the game manager keeping the counts.
 * A coin tests its distance to the player at each update, while a bell waits for a collision with
 * a projectile. The two meet in the bell's shower: it copies the coin template and gives each copy
 * a homingSpeed, and that value alone makes a coin fly, stay collected and be destroyed after
 * pickup.
 */
#include "gunner/pickups.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gunner/game_manager.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics3d.h"
#include "platform/render/render3d.h"

namespace gunner {

namespace {

std::string vectorText(kb::Vec3 v) {
    char b[96];
    std::snprintf(b, sizeof b, "(%.1f, %.1f, %.1f)", static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
    return b;
}

}  // namespace

void CoinPickup::declare(kb::Fields<CoinPickup>& f) {
    f.add("radius", &CoinPickup::radius, kb::FieldRange::between(0, 1000));
    f.add("homingSpeed", &CoinPickup::homingSpeed, kb::FieldRange::between(0, 1000));
    f.add("look", &CoinPickup::look);
}

void CoinPickup::onUpdate() {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    if (collected_) {
        // A placed coin stays collected until runNumber differs from the run it was picked up in;
        // a flying one never comes back.
        if (homingSpeed > 0 || gm->runNumber == run_) return;
        collected_ = false;
        if (kb::Object* l = look.get()) l->setShown(true);
    }
    if (!gm->mPlayer.get() || gm->IsMenuShowing()) return;
    const kb::Vec3 player = gm->PlayerPosition();
    kb::Vec3 at = object().position();
    if (homingSpeed > 0) {
        const kb::Vec3 d = player - at;
        const float left = d.length();
        const float step = homingSpeed * kb::engine().time().deltaTime;
        // A step that would reach or pass the player lands exactly on it, which also keeps left =
        // 0 out of the division. At speed 45 and 1/60 second a step is 0.75 units.
        at = left <= step ? player : at + d * (step / left);
        object().setPosition(at);
    }
    // The distance must be below radius, so a radius of 0 picks up nothing.
    if (kb::distance(at, player) >= radius) return;
    collected_ = true;
    run_ = gm->runNumber;
    if (kb::Object* l = look.get()) l->setShown(false);
    gm->CoinCollected();
    kb::logInfo(kb::cat("Coin picked up: ", object().name(), " at ", vectorText(at)));
    if (auto* source = object().get<kb::AudioSource>()) source->play();
    // A shower's coin has done its part; its chime plays out first.
    if (homingSpeed > 0) kb::engine().destroy(&object(), 1.5f);
}

void Doorbell::declare(kb::Fields<Doorbell>& f) {
    f.add("coin", &Doorbell::coin).add("showerCoins", &Doorbell::showerCoins, kb::FieldRange::between(0, 50));
    f.add("showerSpeed", &Doorbell::showerSpeed, kb::FieldRange::between(0, 1000));
    f.add("look", &Doorbell::look).add("rungColor", &Doorbell::rungColor);
}

void Doorbell::onCollisionEnter3D(kb::Collider3D& other) {
    if (rung_ || other.object().tag() != "Projectile") return;
    // Set before anything else, so further hits neither count nor open a second shower.
    rung_ = true;
    kb::logInfo(kb::cat("Ding dong! ", other.object().name(), " rang ", object().name()));
    if (GameManager* gm = GameManager::Instance()) gm->DoorbellRung();
    if (auto* source = object().get<kb::AudioSource>()) source->play();
    if (kb::Object* l = look.get())
        if (auto* mesh = l->get<kb::MeshRenderer>()) mesh->color = rungColor;
    const kb::Object* from = coin.get();
    if (!from) return;
    kb::Engine& e = kb::engine();
    const kb::Vec3 centre = object().position();
    for (int i = 0; i < showerCoins; ++i) {
        kb::Object* c = e.instantiate(*from);
        // A ring round the bell, each coin a little slower than the one before.
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(std::max(1, showerCoins));
        // Five coins stand 72 degrees apart, 2.5 units from the centre, the first on the +x side.
        c->setPosition(centre + kb::Vec3{std::cos(a) * 2.5f, std::sin(a) * 2.5f, 0});
        c->setName(kb::cat(from->name(), "-bonus-", i + 1));
        c->setShown(true);
        // With speed 45 and five coins: 45, 42.3, 39.6, 36.9 and 34.2, so they arrive one after
        // another.
        if (auto* p = c->get<CoinPickup>()) p->homingSpeed = showerSpeed * (1 - 0.06f * static_cast<float>(i));
        // Should the ride end before it arrives.
        e.destroy(c, 10);
    }
}

}  // namespace gunner
