// The engine's timed routines: started on a component, resumed once game time
// reaches their wait, ended with their object (or, lasting ones, with their
// component); an error a routine throws reaches whoever resumed it.
#include <algorithm>
#include <exception>

#include "platform/core/engine.h"
#include "platform/core/engine_impl.h"

namespace kb {

// ---- Routines ------------------------------------------------------------------------------------

void Engine::startRoutine(Component& owner, Routine r, RoutineLife life) {
    Routine::Handle h = r.release();
    if (!h) return;
    bool lasting = life == RoutineLife::UntilDestroyed;
    // A routine of a destroyed object never runs, nor one of a hidden object unless it is meant to last.
    if ((!lasting && !owner.object().shown()) || owner.object().destroyed()) {
        h.destroy();
        return;
    }
    impl_->routines.push_back({h, &owner, lasting});
    resumeRoutine(impl_->routines.size() - 1);
}

void Engine::resumeRoutine(size_t i) {
    auto& list = impl_->routines;
    list[i].running = true;
    Routine::Handle h = list[i].handle;
    h.resume();
    // The list may have grown (a routine started another): index again.
    list[i].running = false;
    if (h.done() || list[i].dead) {
        std::exception_ptr error = h.promise().error;
        h.destroy();
        list[i].handle = {};
        if (error) std::rethrow_exception(error);
    }
}

void Engine::killRoutines(Component& c, bool hiding) {
    for (auto& r : impl_->routines) {
        if (r.owner != &c || !r.handle || (hiding && r.lasting)) continue;
        if (r.running) {
            r.dead = true;  // ends at its next wait; a frame cannot free itself
        } else {
            r.handle.destroy();
            r.handle = {};
        }
    }
}

void Engine::runRoutines() {
    auto& list = impl_->routines;
    size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        if (!list[i].handle || list[i].dead) continue;
        if (list[i].handle.promise().resumeAt <= time_.time + kTimeEpsilon) resumeRoutine(i);
    }
    list.erase(std::remove_if(list.begin(), list.end(), [](const Impl::RoutineEntry& r) { return !r.handle; }), list.end());
}

}  // namespace kb
