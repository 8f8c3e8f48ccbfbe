/*
 * Covers the shooter's side and the droids' side of a shot. Looking around turns the object,
 * releasing the fire button launches a copy of the bullet template along the aim, and the contact
 * that follows knocks a droid over. Bullet and droid may both handle the same contact, so topple
 * sets the motion outright instead of adding to it, and Die counts a droid once. Looking, firing
 * and the crosshair all stop while a menu shows.
 */
#include "gunner/shooting.h"

#include <algorithm>
#include <cstdio>

#include "gunner/game_manager.h"
#include "gunner/hit_looks.h"
#include "gunner/shot_looks.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "results/achievements.h"

namespace gunner {

namespace {

bool menuShowing() {
    GameManager* gm = GameManager::Instance();
    // Without a game manager no menu counts as showing, so play goes on.
    return gm && gm->IsMenuShowing();
}

// A 3D vector as the engine writes one in text: "(x.x, y.y, z.z)".
std::string vectorText(kb::Vec3 v) {
    char b[96];
    std::snprintf(b, sizeof b, "(%.1f, %.1f, %.1f)", static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
    return b;
}

}  // namespace

void MouseLooking::declare(kb::Fields<MouseLooking>&) {}

void MouseLooking::onUpdate() {
    if (menuShowing()) return;
    const kb::Input& in = kb::engine().input();
    float sensitivity = 5;
    if (in.touchCount() > 0) {
        for (const kb::Touch& t : in.touches())
            if (t.phase == kb::TouchPhase::Began || t.phase == kb::TouchPhase::Ended) return;
        sensitivity = 2;
    }
    lookSensitivity = sensitivity;
    yRotation += in.axis("Mouse X") * sensitivity;
    // Subtracting makes a positive "Mouse Y" lower the angle. Only this angle is limited;
    // yRotation may grow past a full turn.
    xRotation = std::clamp(xRotation - in.axis("Mouse Y") * sensitivity, -80.0f, 100.0f);
    const float dt = kb::engine().time().deltaTime;
    mCurrentXRotation = kb::smoothDamp(mCurrentXRotation, xRotation, xRotationV, smoothness, dt);
    mCurrentYRotation = kb::smoothDamp(mCurrentYRotation, yRotation, yRotationV, smoothness, dt);
    object().setRotation(kb::Quat::euler(xRotation, yRotation, 0));
}

void Shooting::declare(kb::Fields<Shooting>& f) {
    // World units a second, on top of the shooter's own velocity.
    f.add("bulletSpeed", &Shooting::bulletSpeed, kb::FieldRange::between(0, 1e5)).add("bullet", &Shooting::bullet);
    f.add("spawnBullet", &Shooting::spawnBullet).add("cameraObject", &Shooting::cameraObject);
    f.add("aimSpeed", &Shooting::aimSpeed, kb::FieldRange::within(1e5));
}

// Keeps a new bullet from hitting the one who fired it, by pairing its collider with each collider
// found under root.
void Shooting::ignoreShooter(kb::Object& root, kb::Collider3D& bulletCollider) {
    // The root and its shown descendants: a hidden part takes no part in contacts.
    colliders_.clear();
    std::vector<kb::Object*> stack{&root};
    while (!stack.empty()) {
        kb::Object* o = stack.back();
        stack.pop_back();
        // Children of a hidden object are never pushed, so its whole branch is left out; root
        // itself counts even when hidden.
        if (o != &root && !o->shown()) continue;
        o->getAll(colliders_);
        for (int i = 0; i < o->childCount(); ++i) stack.push_back(o->child(i));
    }
    kb::Physics3D& physics = kb::engine().physics3d();
    for (kb::Collider3D* c : colliders_) physics.ignoreCollision(bulletCollider, *c);
}

void Shooting::onUpdate() {
    kb::Engine& e = kb::engine();
    if (e.input().buttonUp("Fire1") && !menuShowing() && waitTilFire <= 0) {
        if (kb::Object* from = bullet.get()) {
            kb::Object* spawn = spawnBullet.get();
            kb::Object* copy = e.instantiate(*from);
            copy->setPosition(spawn ? spawn->position() : object().position());
            copy->setRotation(spawn ? spawn->localRotation() : kb::Quat::identity());
            copy->setShown(true);
            copy->setName(kb::cat(copy->name(), "-", shot));
            ++shot;
            // The search starts at the top of the hierarchy, since the body and its colliders may
            // sit above this object.
            kb::Object& root = *object().root();
            if (auto* c = copy->get<kb::Collider3D>()) ignoreShooter(root, *c);
            // Stays zero when the shooter has no rigid body; otherwise the bullet carries the
            // rider's speed along.
            kb::Vec3 v;
            if (auto* rb = root.get<kb::RigidBody3D>()) v = rb->velocity();
            kb::Object* cam = cameraObject.get();
            const kb::Vec3 aim = cam ? cam->forward() : object().forward();
            if (auto* rb = copy->get<kb::RigidBody3D>()) rb->setVelocity(v + aim * bulletSpeed);
            e.destroy(copy, 5);
            if (auto* source = object().get<kb::AudioSource>()) source->play();
            if (MuzzleFlash* flash = spawn ? spawn->get<MuzzleFlash>() : nullptr) flash->Flash();
            if (auto* recoil = cam ? cam->get<ViewRecoil>() : object().get<ViewRecoil>()) recoil->Kick();
        }
        // The pause shrinks with fireRate: about 0.5 seconds at a rate of 1 and 0.25 at 2. It is
        // set even when there is no bullet template.
        waitTilFire = 0.5f;
    }
    waitTilFire -= e.time().deltaTime * fireRate;
}

void AimHud::declare(kb::Fields<AimHud>& f) { f.add("crosshair", &AimHud::crosshair); }

void AimHud::onUpdate() {
    kb::Object* c = crosshair.get();
    if (!c) return;
    const bool aiming = !menuShowing();
    // Touches the object only when its state has to change.
    if (c->shownSelf() != aiming) c->setShown(aiming);
}

void topple(kb::Object& o, const kb::Object& bullet) {
    auto* rb = o.get<kb::RigidBody3D>();
    if (!rb) return;
    rb->setFreeze({}, {});
    rb->setUseGravity(true);
    // A swept bullet meets the droid without shoving it, and a droid standing on
    // its flat feet would only stand there: knock it over along the shot, the
    // same whichever hit step (or both) runs.
    kb::Vec3 along = bullet.forward();
    if (const auto* b = bullet.get<kb::RigidBody3D>()) {
        const kb::Vec3 v = b->velocity();
        // A shot going almost straight up or down has no usable horizontal direction, so the
        // bullet's forward stands in.
        if (v.x * v.x + v.z * v.z > 1e-6f) along = v;
    }
    along.y = 0;
    // A fixed direction replaces a vector too short to normalize.
    if (along.x * along.x + along.z * along.z < 1e-8f) along = {0, 0, 1};
    along = kb::normalize(along);
    // Pushes at 3 units a second along the shot and 1.5 up. For a shot along +z the spin axis
    // below is +x, for one along +x it is -z.
    rb->setVelocity(along * 3 + kb::Vec3{0, 1.5f, 0});
    // Turning about the horizontal axis across the shot: the head goes first.
    rb->setAngularVelocity(kb::Vec3{along.z, 0, -along.x} * 220);
    rb->wakeUp();
}

void BulletController::declare(kb::Fields<BulletController>& f) { f.add("cube", &BulletController::cube); }

void BulletController::onCollisionEnter3D(kb::Collider3D& other) {
    kb::Object& hit = other.object();
    // Any name containing "android" counts, so numbered copies are hit too.
    if (hit.name().find("android") == std::string::npos) return;
    topple(hit, object());
    kb::logInfo(kb::cat("BOOM!! ", object().name(), "  Hit a ", hit.name(), " at ", vectorText(object().position())));
    if (auto* droid = hit.get<DroidController>()) droid->Die();
    // A droid without its controller still goes, like one that has it.
    else kb::engine().destroy(&hit, 5);
}

void DroidController::declare(kb::Fields<DroidController>&) {}

void DroidController::onStart() {
    isDead = false;
    // Each droid reports itself once as it starts, which lets the manager know how many there are.
    if (GameManager* gm = GameManager::Instance()) gm->DroidStands();
}

void DroidController::onUpdate() {
    if (isDead) return;
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    // d runs from the player to the droid, so the droid's forward axis is turned away from the
    // player.
    const kb::Vec3 d = object().position() - gm->PlayerPosition();
    if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-8f) return;
    const kb::Quat to = kb::Quat::lookRotation(kb::normalize(d));
    // Covers a share of the remaining turn, about 0.083 at 1/60 second; the cap stops a long frame
    // from overshooting.
    object().setRotation(kb::Quat::slerp(object().rotation(), to, std::min(1.0f, kb::engine().time().deltaTime * 5)));
}

void DroidController::onCollisionEnter3D(kb::Collider3D& other) {
    // This side goes by the projectile's tag, whereas BulletController goes by the droid's name.
    if (isDead || other.object().tag() != "Projectile") return;
    topple(object(), other.object());
    Die();
}

void DroidController::Die() {
    isDead = true;
    // Both hit steps call this for the same contact: the droid goes and sounds once.
    if (removing_) return;
    // Set before the reports, so the count, the achievement, the removal and the sound happen once
    // for each droid.
    removing_ = true;
    if (GameManager* gm = GameManager::Instance()) gm->DroidDowned();
    results::achievements::droidDowned();
    // The five seconds leave time for the fall and for the sound started next.
    kb::engine().destroy(&object(), 5);
    if (auto* source = object().get<kb::AudioSource>()) source->play();
}

}  // namespace gunner
