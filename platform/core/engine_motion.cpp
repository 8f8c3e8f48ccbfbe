// Drawn poses: what moved in the frame's last physics step is drawn between
// its pose before and after that step, so motion looks even at any frame rate
// while the simulation keeps its fixed step. See "Drawn poses" in engine.h.
#include "platform/core/engine.h"
#include "platform/core/engine_impl.h"

namespace kb {

namespace {

// Turns a real local pose into the drawn one: from the pose before the step
// towards it, blend of the way.
void blendPose(Vec3 fromPosition, Quat fromRotation, Vec3 fromScale, float blend, Vec3& position, Quat& rotation,
               Vec3& scale) {
    position = Vec3::lerp(fromPosition, position, blend);
    if (!(fromRotation == rotation)) rotation = Quat::slerp(fromRotation, rotation, blend);
    if (!(fromScale == scale)) scale = Vec3::lerp(fromScale, scale, blend);
}

}  // namespace

void Engine::beginMotionStep() {
    if (!trackMotion_) return;
    // Only the frame's last step is drawn: what moved in the ones before has
    // its new pose as its pose before this one.
    forgetAllMotion();
    ++impl_->motionStep;
    inMotionStep_ = true;
}

void Engine::notePoseChange(Object& o) {
    if (impl_->drawnShown) return;
    if (inMotionStep_ && o.placedInStep_ != impl_->motionStep) {
        // The first write of the step keeps the pose the step started from.
        if (o.motionSlot_ < 0) {
            o.motionSlot_ = static_cast<int>(impl_->motion.size());
            impl_->motion.push_back({&o, o.localPos_, o.localRot_, o.localScale_, {}, {}, {}});
        }
        return;
    }
    forgetMotion(o);
}

void Engine::forgetMotion(Object& o) {
    if (o.motionSlot_ < 0) return;
    auto& list = impl_->motion;
    auto slot = static_cast<size_t>(o.motionSlot_);
    if (impl_->drawnShown) {
        // Not expected while drawing; put the real pose back first all the same.
        Impl::Motion& m = list[slot];
        o.localPos_ = m.realPosition;
        o.localRot_ = m.realRotation;
        o.localScale_ = m.realScale;
        o.markTransformDirty();
    }
    list[slot] = list.back();
    list[slot].object->motionSlot_ = static_cast<int>(slot);
    list.pop_back();
    o.motionSlot_ = -1;
}

void Engine::forgetAllMotion() {
    showRealPoses();
    for (Impl::Motion& m : impl_->motion) m.object->motionSlot_ = -1;
    impl_->motion.clear();
}

void Engine::showDrawnPoses() {
    if (impl_->drawnShown || impl_->motion.empty()) return;
    // Paused, everything is drawn where it is; a resumed run moves on from there.
    if (time_.timeScale <= 0) {
        forgetAllMotion();
        return;
    }
    for (Impl::Motion& m : impl_->motion) {
        Object& o = *m.object;
        m.realPosition = o.localPos_;
        m.realRotation = o.localRot_;
        m.realScale = o.localScale_;
        blendPose(m.position, m.rotation, m.scale, stepBlend_, o.localPos_, o.localRot_, o.localScale_);
        o.markTransformDirty();
    }
    impl_->drawnShown = true;
}

void Engine::showRealPoses() {
    if (!impl_->drawnShown) return;
    for (Impl::Motion& m : impl_->motion) {
        Object& o = *m.object;
        o.localPos_ = m.realPosition;
        o.localRot_ = m.realRotation;
        o.localScale_ = m.realScale;
        o.markTransformDirty();
    }
    impl_->drawnShown = false;
}

Vec3 Engine::drawnPosition(const Object& o) const {
    if (impl_->drawnShown || impl_->motion.empty() || time_.timeScale <= 0) return o.position();
    // The origin mapped up the parent chain, as Object::position() does, each
    // object with the local pose it is drawn with.
    Vec3 p;
    for (const Object* x = &o; x; x = x->parent_) {
        Vec3 position = x->localPos_, scale = x->localScale_;
        Quat rotation = x->localRot_;
        if (x->motionSlot_ >= 0) {
            const Impl::Motion& m = impl_->motion[static_cast<size_t>(x->motionSlot_)];
            blendPose(m.position, m.rotation, m.scale, stepBlend_, position, rotation, scale);
        }
        p = x == &o ? position : position + rotation.rotate(scale.scaled(p));
    }
    return p;
}

}  // namespace kb
