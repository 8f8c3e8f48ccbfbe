#include "app/step_hash.h"

#include <cstring>

namespace knobby {

namespace {

// FNV-1a over the bytes of each value, so a difference in the last bit shows.
struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    template <class T>
    void add(T v) {
        unsigned char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        for (unsigned char c : b) h = (h ^ c) * 0x100000001b3ull;
    }
};

void collect(kb::Object& o, std::vector<kb::Ref<kb::RigidBody2D>>& out) {
    if (auto* b = o.get<kb::RigidBody2D>()) out.emplace_back(b);
    for (int i = 0; i < o.childCount(); ++i) collect(*o.child(i), out);
}

}  // namespace

void StepHash::onPhysicsStep() {
    // The bike's bodies are the same for the whole run: looked up once.
    if (!found_) {
        found_ = true;
        if (kb::Object* vehicle = kb::engine().find("Vehicle")) collect(*vehicle, bodies_);
    }
    Fnv f;
    for (auto& ref : bodies_) {
        kb::RigidBody2D* b = ref.get();
        if (!b) {
            f.add(uint8_t{0xff});
            continue;
        }
        kb::Vec3 p = b->object().position();
        kb::Quat q = b->object().rotation();
        kb::Vec2 v = b->velocity();
        f.add(p.x), f.add(p.y), f.add(q.z), f.add(q.w), f.add(v.x), f.add(v.y), f.add(b->angularVelocity());
        f.add(static_cast<uint8_t>(b->object().shown()));
    }
    if (out_) std::fprintf(out_, "%zu %016llx\n", hashes_.size(), static_cast<unsigned long long>(f.h));
    hashes_.push_back(f.h);
}

void StepHash::onDestroy() {
    if (out_) std::fclose(out_);
    out_ = nullptr;
}

StepHash& watchBikeSteps(kb::Engine& engine) {
    kb::Registry::get().add<StepHash>("StepHash");
    return *engine.createObject("StepHash")->add<StepHash>();
}

}  // namespace knobby
