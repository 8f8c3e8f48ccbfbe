// What a hit and a live droid look and sound like: a droid that goes down
// flashes, throws sparks and crackles; a live droid hums and its eye glows, so
// it is found by eye and by ear; the view kicks up a little on each shot.
#pragma once

#include <vector>

#include "platform/core/engine.h"
#include "platform/render/render3d.h"

namespace gunner {

class DroidController;

// On a droid: the moment it is downed, every mesh of it flashes flashColor for
// flashSeconds, sparks copies of the spark template burst from its middle and
// its audio source plays the clip "hit" once over its own sound.
class HitFlash : public kb::Component {
public:
    kb::Color flashColor{1, 0.97f, 0.85f, 1};
    float flashSeconds = 0.12f;
    kb::ObjectRef spark;   // hidden template with a Spark component
    int sparks = 12;
    float sparkSpeed = 9;  // world units a second
    float height = 1.6f;   // where on the droid the sparks start, above its feet
    static void declare(kb::Fields<HitFlash>& f);
    void onUpdate() override;

private:
    enum class State { Standing, Flashing, Done };
    State state_ = State::Standing;
    double endAt_ = 0;
    std::vector<std::pair<kb::Ref<kb::MeshRenderer>, kb::Color>> colours_;
    void begin(kb::Engine& e);
};

// On a droid: once it is downed and has fallen past lieAngle from upright, its
// turning is frozen, so it stays down. (Its body turns about its feet, where
// its centre of mass is: left free, a fallen droid rolls back onto them.)
class StaysDown : public kb::Component {
public:
    float lieAngle = 60;  // degrees from upright
    static void declare(kb::Fields<StaysDown>& f);
    void onUpdate() override;

private:
    bool done_ = false;
};

// One spark of a burst: flies at velocity under gravity, shrinks and goes
// after life seconds.
class Spark : public kb::Component {
public:
    kb::Vec3 velocity;
    float life = 0.5f;
    static void declare(kb::Fields<Spark>& f);
    void onStart() override;
    void onUpdate() override;

private:
    float age_ = 0;
    kb::Vec3 size_;
};

// On a droid's eye: its glow (a see-through shell round the eye) pulses while
// the droid lives and goes out when it is downed.
class DroidEye : public kb::Component {
public:
    kb::ObjectRef glow;
    float pulsesPerSecond = 1.5f;
    static void declare(kb::Fields<DroidEye>& f);
    void onUpdate() override;

private:
    kb::Ref<DroidController> droid_;
    kb::Vec3 size_;
    bool found_ = false;
};

// On a droid's hum (an object with a looping audio source): plays while the
// droid lives and the player is within range, louder the nearer it is, up to
// volume; stops for good when the droid is downed.
class DroidHum : public kb::Component {
public:
    float range = 70;   // world units
    float volume = 0.35f;
    static void declare(kb::Fields<DroidHum>& f);
    void onUpdate() override;

private:
    kb::Ref<DroidController> droid_;
    bool found_ = false;
};

// On the aiming camera: each shot (Kick, from the fire step) tilts the view up
// by kickDegrees, easing back over seconds. The aim itself does not move: the
// tilt is laid over the look step's rotation after it, in each frame.
class ViewRecoil : public kb::Component {
public:
    float kickDegrees = 1.6f;
    float seconds = 0.14f;
    static void declare(kb::Fields<ViewRecoil>& f);
    void Kick();
    void onLateUpdate() override;

private:
    double kickedAt_ = -1;
    bool applied_ = false;
    kb::Quat base_;
    uint32_t version_ = 0;
};

}  // namespace gunner
