/*
 * Gives downed droids, live droids and the aiming view their looks and sounds. The droid
 * components are not told of a death: each reads DroidController::isDead in its own onUpdate, so
 * they share no state of their own and need no order among themselves. HitFlash and StaysDown
 * expect the controller on their own object, while DroidEye and DroidHum search the ancestors once
 * and keep a Ref. HitFlash starts each Spark by setting its velocity. ViewRecoil is triggered by a
 * call to Kick instead, and works in onLateUpdate.
 */
#include "gunner/hit_looks.h"

#include <algorithm>
#include <cmath>

#include "gunner/game_manager.h"
#include "gunner/shooting.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics3d.h"

namespace gunner {

namespace {

// The droid a part belongs to: on the object or an ancestor.
DroidController* droidOf(kb::Object& o) {
    for (kb::Object* p = &o; p; p = p->parent())
        if (auto* d = p->get<DroidController>()) return d;
    return nullptr;
}

// A hidden object ends the descent, so nothing below it is flashed or restored.
void collectMeshes(kb::Object& o, std::vector<std::pair<kb::Ref<kb::MeshRenderer>, kb::Color>>& out) {
    if (!o.shownSelf()) return;
    if (auto* m = o.get<kb::MeshRenderer>()) out.push_back({kb::Ref<kb::MeshRenderer>(m), m->color});
    for (int i = 0; i < o.childCount(); ++i) collectMeshes(*o.child(i), out);
}

}  // namespace

void HitFlash::declare(kb::Fields<HitFlash>& f) {
    f.add("flashColor", &HitFlash::flashColor).add("flashSeconds", &HitFlash::flashSeconds, kb::FieldRange::between(0, 10));
    f.add("spark", &HitFlash::spark).add("sparks", &HitFlash::sparks, kb::FieldRange::between(0, 64));
    f.add("sparkSpeed", &HitFlash::sparkSpeed, kb::FieldRange::between(0, 1000));
    f.add("height", &HitFlash::height, kb::FieldRange::within(100));
}

void HitFlash::begin(kb::Engine& e) {
    colours_.clear();
    collectMeshes(object(), colours_);
    // The old colours are saved by now; alpha is kept so that a see-through mesh stays
    // see-through.
    for (auto& [mesh, colour] : colours_) mesh->color = kb::Color{flashColor.r, flashColor.g, flashColor.b, colour.a};
    endAt_ = e.time().time + static_cast<double>(flashSeconds);
    state_ = State::Flashing;
    if (auto* source = object().get<kb::AudioSource>()) source->playOneShot("hit", 0.9f);
    const kb::Object* from = spark.get();
    if (!from) return;
    const kb::Vec3 centre = object().position() + kb::Vec3{0, height, 0};
    // Directions spread evenly over the upper part of a sphere (a golden-angle
    // spiral), so every burst is the same and none is lopsided.
    for (int i = 0; i < sparks; ++i) {
        // Height falls evenly from near 1 towards -0.4: with 12 sparks, from 0.94 for the first to
        // -0.34 for the last.
        const float up = 1 - 1.4f * (static_cast<float>(i) + 0.5f) / static_cast<float>(sparks);
        const float ring = std::sqrt(std::max(0.0f, 1 - up * up));
        const float a = 2.3999632f * static_cast<float>(i);
        kb::Object* s = e.instantiate(*from);
        s->setPosition(centre);
        s->setShown(true);
        if (auto* sp = s->get<Spark>()) {
            // Three speeds in turn, 0.7, 1 and 1.3 times sparkSpeed (6.3, 9 and 11.7 for 9). The
            // 0.4 added to the height below outweighs its lowest value, so no spark starts
            // downwards.
            const float speed = sparkSpeed * (0.7f + 0.3f * static_cast<float>(i % 3));
            sp->velocity = kb::Vec3{std::cos(a) * ring, up + 0.4f, std::sin(a) * ring} * speed;
        }
    }
}

void HitFlash::onUpdate() {
    if (state_ == State::Done) return;
    kb::Engine& e = kb::engine();
    if (state_ == State::Standing) {
        auto* droid = object().get<DroidController>();
        if (droid && droid->isDead) begin(e);
        return;
    }
    // The small tolerance keeps rounding in the clock from holding the flash one frame longer.
    if (e.time().time + 1e-9 < endAt_) return;
    // A mesh may have gone during the flash, so each Ref is checked again.
    for (auto& [mesh, colour] : colours_)
        if (kb::MeshRenderer* m = mesh.get()) m->color = colour;
    state_ = State::Done;
}

void StaysDown::declare(kb::Fields<StaysDown>& f) {
    f.add("lieAngle", &StaysDown::lieAngle, kb::FieldRange::between(0, 180));
}

void StaysDown::onUpdate() {
    if (done_) return;
    auto* droid = object().get<DroidController>();
    if (!droid || !droid->isDead) return;
    // The y of the turned up axis is the cosine of the tilt: at 60 degrees it is 0.5, and a larger
    // value means the droid is still too upright.
    const kb::Vec3 up = object().rotation().rotate({0, 1, 0});
    if (up.y > std::cos(lieAngle * 0.017453293f)) return;
    done_ = true;
    if (auto* body = object().get<kb::RigidBody3D>()) {
        body->setFreeze({}, {1, 1, 1});
        body->setAngularVelocity({});
    }
}

// The range of life starts above zero because onUpdate divides by it.
void Spark::declare(kb::Fields<Spark>& f) { f.add("life", &Spark::life, kb::FieldRange::between(0.01, 10)); }

void Spark::onStart() {
    // Shrinking always scales this first size; scaling the current one would compound from frame
    // to frame.
    size_ = object().localScale();
    kb::engine().destroy(&object(), life);
}

void Spark::onUpdate() {
    const float dt = kb::engine().time().deltaTime;
    age_ += dt;
    velocity.y -= 14 * dt;
    object().setPosition(object().position() + velocity * dt);
    const float left = std::max(0.0f, 1 - age_ / life);
    object().setLocalScale(size_ * left);
}

void DroidEye::declare(kb::Fields<DroidEye>& f) {
    f.add("glow", &DroidEye::glow).add("pulsesPerSecond", &DroidEye::pulsesPerSecond, kb::FieldRange::between(0, 50));
}

void DroidEye::onUpdate() {
    kb::Object* g = glow.get();
    if (!g) return;
    if (!found_) {
        found_ = true;
        // Looked up once, even when no droid is found; the glow then stays hidden like that of a
        // downed droid.
        droid_ = kb::Ref<DroidController>(droidOf(object()));
        size_ = g->localScale();
    }
    DroidController* d = droid_.get();
    if (!d || d->isDead) {
        if (g->shownSelf()) g->setShown(false);
        return;
    }
    const double t = kb::engine().time().time;
    // The scale swings between 0.82 and 1.18 of the saved size.
    const float pulse = 1 + 0.18f * static_cast<float>(std::sin(t * 6.2831853 * static_cast<double>(pulsesPerSecond)));
    g->setLocalScale(size_ * pulse);
}

void DroidHum::declare(kb::Fields<DroidHum>& f) {
    f.add("range", &DroidHum::range, kb::FieldRange::between(0, 10000)).add("volume", &DroidHum::volume, kb::FieldRange::between(0, 1));
}

void DroidHum::onUpdate() {
    auto* source = object().get<kb::AudioSource>();
    GameManager* gm = GameManager::Instance();
    if (!source || !gm) return;
    if (!found_) {
        found_ = true;
        droid_ = kb::Ref<DroidController>(droidOf(object()));
    }
    DroidController* d = droid_.get();
    // Falls from 1 at the player to 0 at range; without a live droid, or with a range of 0, it is
    // 0 and the hum stops.
    const float near = d && !d->isDead && range > 0
                           ? std::max(0.0f, 1 - kb::distance(object().position(), gm->PlayerPosition()) / range)
                           : 0;
    if (near <= 0) {
        if (source->playing()) source->stop();
        return;
    }
    // Squared, so the hum fades fast: at 35 of 70 units near is 0.5 and the volume a quarter of
    // the full one.
    source->setVolume(volume * near * near);
    if (!source->playing()) source->play();
}

void ViewRecoil::declare(kb::Fields<ViewRecoil>& f) {
    f.add("kickDegrees", &ViewRecoil::kickDegrees, kb::FieldRange::within(45));
    f.add("seconds", &ViewRecoil::seconds, kb::FieldRange::between(0.01, 5));
    f.method("Kick", &ViewRecoil::Kick);
}

// A kick during an earlier one restarts the tilt at its full angle.
void ViewRecoil::Kick() { kickedAt_ = kb::engine().time().time; }

void ViewRecoil::onLateUpdate() {
    if (kickedAt_ < 0 && !applied_) return;
    // The look step set the rotation since the tilt was laid on: that is the base now.
    if (!applied_ || object().transformVersion() != version_) base_ = object().rotation();
    const float age = static_cast<float>(kb::engine().time().time - kickedAt_);
    if (kickedAt_ < 0 || age >= seconds) {
        kickedAt_ = -1;
        applied_ = false;
        object().setRotation(base_);
        return;
    }
    const float left = 1 - age / seconds;
    // Halfway through, left is 0.5 and a kick of 1.6 degrees is down to 0.4.
    object().setRotation(base_ * kb::Quat::euler(-kickDegrees * left * left, 0, 0));
    // Read after setRotation, so that this write is not taken for a new base.
    version_ = object().transformVersion();
    applied_ = true;
}

}  // namespace gunner
