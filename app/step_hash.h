// The bike's state at every physics step, hashed, so that two runs can be
// compared step by step (tests/determinism_test.cpp). A headless run writes the
// hashes when KNOBBY_STEP_HASH=FILE is in its environment: one line "STEP HASH"
// per physics step, STEP from 0, HASH in hexadecimal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics2d.h"

namespace knobby {

// Hashes the pose, velocity, spin and shown flag of every rigid body under the
// scene's "Vehicle" at the start of each physics step, before the world steps:
// hash i is the state step i began from.
class StepHash : public kb::Component {
public:
    void onPhysicsStep() override;
    void onDestroy() override;
    // One hash per physics step so far.
    const std::vector<uint64_t>& hashes() const { return hashes_; }
    // Writes every later hash to out as well, and closes it with the component.
    void writeTo(std::FILE* out) { out_ = out; }

private:
    std::vector<uint64_t> hashes_;
    std::vector<kb::Ref<kb::RigidBody2D>> bodies_;
    bool found_ = false;
    std::FILE* out_ = nullptr;
};

// Puts a StepHash on a new object of the running scene (gone with the scene).
StepHash& watchBikeSteps(kb::Engine& engine);

}  // namespace knobby
