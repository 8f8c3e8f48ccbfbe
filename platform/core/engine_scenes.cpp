// The engine's scene building: objects made from scene and prefab files (with
// the prefab copies, their overrides and references), and loading a scene in
// place of the current one.
//
// Sections: building from scene files; scenes.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/engine_impl.h"
#include "platform/core/fields.h"
#include "platform/input/input.h"
#include "platform/core/log.h"
#include "platform/play/recorder.h"
#include "platform/core/scene_file.h"

namespace kb {

// ---- Building from scene files --------------------------------------------------------------------

namespace {

[[noreturn]] void failAt(const std::string& file, int line, const std::string& msg) {
    throw AssetError(file + ":" + std::to_string(line) + ": " + msg);
}

ObjectSpec* findSpec(ObjectSpec& root, std::string_view path) {
    if (path == "." || path.empty()) return &root;
    ObjectSpec* cur = &root;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view head = path.substr(0, slash);
        ObjectSpec* next = nullptr;
        for (auto& c : cur->children)
            if (c.name == head) { next = &c; break; }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return cur;
}

Object* findIn(Object& scope, std::string_view name) {
    if (name.find('/') != std::string_view::npos) {
        size_t slash = name.find('/');
        if (name.substr(0, slash) == scope.name()) return scope.find(name.substr(slash + 1));
        return scope.find(name);
    }
    if (scope.name() == name) return &scope;
    for (int i = 0; i < scope.childCount(); ++i)
        if (Object* o = findIn(*scope.child(i), name)) return o;
    return nullptr;
}

}  // namespace

const SceneSpec& Engine::prefabSpec(std::string_view name) {
    auto it = impl_->prefabs.find(std::string(name));
    if (it != impl_->prefabs.end()) return it->second;
    std::string path = assetsDir_ + "/prefabs/" + std::string(name) + ".prefab";
    // A name the file system cannot even look up (too long, say) is no prefab either.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw AssetError(path + ":0: no such prefab '" + std::string(name) + "'");
    SceneSpec desc = parseSceneFile(path);
    if (desc.roots.size() != 1) throw AssetError(path + ":1: a prefab holds exactly one top-level object");
    return impl_->prefabs.emplace(std::string(name), std::move(desc)).first->second;
}

// Replaces a prefab reference by the prefab's content with the instance's own
// properties, components, children and overrides applied on top.
ObjectSpec Engine::expandPrefab(const ObjectSpec& inst, BuildTrail& trail) {
    auto seen = std::find(trail.prefabs.begin(), trail.prefabs.end(), inst.prefab);
    if (seen != trail.prefabs.end()) {
        std::string cycle;
        for (auto it = seen; it != trail.prefabs.end(); ++it) cycle += "prefabs/" + *it + ".prefab -> ";
        failAt(inst.file, inst.line, "prefab cycle: " + cycle + "prefabs/" + inst.prefab + ".prefab");
    }
    trail.prefabs.push_back(inst.prefab);
    // A missing prefab is told where it is asked for: the scene's file and line.
    if (!impl_->prefabs.count(inst.prefab)) {
        std::string path = assetsDir_ + "/prefabs/" + inst.prefab + ".prefab";
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            failAt(inst.file, inst.line, "no such prefab '" + inst.prefab + "' (looked for " + path + ")");
    }
    ObjectSpec out = prefabSpec(inst.prefab).roots[0];
    if (!out.prefab.empty()) out = expandPrefab(out, trail);
    // What the prefab's own top statement says is told at the prefab's file
    // and line, what the instance adds at its own.
    for (auto& p : out.props)
        if (p.file.empty()) p.file = out.file;
    for (auto& c : out.components)
        if (c.file.empty()) c.file = out.file;
    out.name = inst.name;
    out.file = inst.file;
    out.line = inst.line;
    for (auto& p : inst.props) out.props.push_back(p);
    for (auto& c : inst.components) out.components.push_back(c);
    for (auto& ch : inst.children) out.children.push_back(ch);
    for (auto& st : inst.sets) {
        ObjectSpec* target = findSpec(out, st.path);
        if (!target) failAt(inst.file, st.line, "prefab '" + inst.prefab + "' has no object '" + st.path + "'");
        for (auto& f : st.fields) {
            size_t dot = f.name.find('.');
            if (dot == std::string::npos) {
                target->props.push_back(f);
                target->props.back().file = inst.file;
                continue;
            }
            std::string type = f.name.substr(0, dot);
            ComponentSpec* comp = nullptr;
            for (auto& c : target->components)
                if (c.type == type) { comp = &c; break; }
            if (!comp) failAt(inst.file, st.line, "object '" + st.path + "' of prefab '" + inst.prefab + "' has no component " + type);
            FieldSpec fs = f;
            fs.name = f.name.substr(dot + 1);
            fs.file = inst.file;
            comp->fields.push_back(fs);
        }
    }
    out.sets.clear();
    out.prefab.clear();
    return out;
}

namespace {

// A number of a scene's object pose, read and held to its range.
template <class V>
V poseValue(const FieldSpec& p, const FieldRange& range) {
    V v = FieldCodec<V>::parse(p.value, {});
    checkFieldRange(v, range, p.value);
    return v;
}

}  // namespace

void Engine::applyProps(Object& o, const ObjectSpec& desc) {
    for (auto& p : desc.props) {
        try {
            if (p.name == "tag") o.tag_ = p.value;
            else if (p.name == "pos") o.localPos_ = poseValue<Vec3>(p, kPositionRange);
            else if (p.name == "rot") {
                if (p.value.find(',') == std::string::npos) o.localRot_ = Quat::euler(0, 0, poseValue<float>(p, kAngleRange));
                else o.localRot_ = Quat::euler(poseValue<Vec3>(p, kAngleRange));
            } else if (p.name == "scale") {
                if (p.value.find(',') == std::string::npos) {
                    float s = poseValue<float>(p, kScaleRange);
                    o.localScale_ = {s, s, s};
                } else {
                    Vec3 s = FieldCodec<Vec3>::parse(p.value, {});
                    if (std::count(p.value.begin(), p.value.end(), ',') == 1) s.z = 1;
                    checkFieldRange(s, kScaleRange, p.value);
                    o.localScale_ = s;
                }
            } else if (p.name == "shown") o.shownSelf_ = FieldCodec<bool>::parse(p.value, {});
            else if (p.name == "keep") o.kept_ = FieldCodec<bool>::parse(p.value, {});
            else throw FieldError("unknown object property '" + p.name + "' (tag, pos, rot, scale, shown, keep)");
        } catch (const FieldError& e) {
            failAt(p.file.empty() ? desc.file : p.file, p.line, "object '" + o.path() + "': " + e.what());
        }
    }
    o.markTransformDirty();
}

Object* Engine::buildObject(const ObjectSpec& given, Object* parent, Object* scope, BuildTrail& trail,
                            std::vector<Object*>& made, std::vector<PendingFieldsRef>& pending) {
    if (trail.depth >= kMaxObjectDepth)
        failAt(given.file, given.line, "objects nest more than " + std::to_string(kMaxObjectDepth) + " deep (through prefabs)");
    ObjectSpec expanded;
    const ObjectSpec* desc = &given;
    size_t prefabsBefore = trail.prefabs.size();
    if (!given.prefab.empty()) {
        expanded = expandPrefab(given, trail);
        desc = &expanded;
    }
    Object* o = newObject(desc->name, parent);
    made.push_back(o);
    applyProps(*o, *desc);
    o->shownInHierarchy_ = o->shownSelf_ && (!parent || parent->shown());
    // A template copy resolves its own references first.
    Object* myScope = given.prefab.empty() ? scope : o;
    for (auto& cs : desc->components) {
        const std::string& file = cs.file.empty() ? desc->file : cs.file;
        const ComponentType* t = Registry::get().find(cs.type);
        if (!t) failAt(file, cs.line, "object '" + o->path() + "': unknown component type '" + cs.type + "'");
        if (t->onePerObject)
            for (auto& had : o->components_)
                if (&had->type() == t) failAt(file, cs.line, "object '" + o->path() + "': a second " + cs.type + " (one per object)");
        auto c = t->make();
        Component* raw = c.get();
        o->attach(std::move(c), *t);
        registerAttached(*raw);
        // A template's expanded description lives only during this call: copy the fields.
        pending.push_back({raw, std::make_shared<ComponentSpec>(cs), myScope, file});
    }
    ++trail.depth;
    for (auto& ch : desc->children) buildObject(ch, o, myScope, trail, made, pending);
    --trail.depth;
    trail.prefabs.resize(prefabsBefore);
    return o;
}

void Engine::assignFields(std::vector<PendingFieldsRef>& pending, const std::vector<Object*>& tops) {
    for (auto& p : pending) {
        Component& c = *p.component;
        FieldContext ctx;
        ctx.self = &c.object();
        Object* scope = p.scope;
        ctx.resolve = [this, scope, &tops](std::string_view name) -> Object* {
            if (scope)
                if (Object* o = findIn(*scope, name)) return o;
            // A scene's names are its own: an object kept from an earlier scene
            // (listed first) must not take a reference meant for one of the new scene's.
            if (Object* o = findAmong(tops, name, false)) return o;
            return find(name);
        };
        for (auto& f : p.desc->fields) {
            const std::string& file = f.file.empty() ? p.file : f.file;
            // Every component can start switched off.
            if (f.name == "enabled") {
                try {
                    c.enabled_ = FieldCodec<bool>::parse(f.value, ctx);
                } catch (const FieldError& e) {
                    failAt(file, f.line, "object '" + c.object().path() + "' component " + c.type().name + " field 'enabled': " + e.what());
                }
                continue;
            }
            const FieldInfo* info = c.type().field(f.name);
            std::string where = "object '" + c.object().path() + "' component " + c.type().name + " field '" + f.name + "': ";
            if (!info) failAt(file, f.line, where + "no such field");
            try {
                info->set(c, f.value, ctx);
            } catch (const FieldError& e) {
                failAt(file, f.line, where + e.what());
            }
        }
        // Rules over several fields, once all of them are in: told at the last
        // of the rule's fields the scene set (the component's line if none).
        for (const FieldRule& rule : c.type().rules) {
            std::string why = rule.check(c);
            if (why.empty()) continue;
            const FieldSpec* last = nullptr;
            for (auto& f : p.desc->fields)
                if (std::find(rule.fields.begin(), rule.fields.end(), f.name) != rule.fields.end()) last = &f;
            std::string where = "object '" + c.object().path() + "' component " + c.type().name;
            if (last) failAt(last->file.empty() ? p.file : last->file, last->line, where + " field '" + last->name + "': " + why);
            failAt(p.file, p.desc->line, where + ": " + why);
        }
    }
}

// Runs created, then enabled, for every component of a finished load.
void Engine::createAll(const std::vector<Object*>& made) {
    for (Object* o : made) o->created_ = true;
    try {
        for (Object* o : made)
            for (size_t i = 0; i < o->components_.size(); ++i) o->components_[i]->onCreate();
    } catch (const FieldError& e) {
        // A component found its asset unreadable (a sprite file, say): a bad asset.
        throw AssetError(e.what());
    }
    for (Object* o : made)
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.active() && !c.activeNotified_) {
                c.activeNotified_ = true;
                c.onEnable();
            }
        }
}

// A type that must be alone in a scene (the drive of the one vehicle) may not
// come twice, counting what the scene already holds.
void Engine::checkOnePerScene(const std::vector<PendingFieldsRef>& pending) {
    std::vector<const ComponentType*> types;
    for (auto& p : pending)
        if (p.component->type().onePerScene) types.push_back(&p.component->type());
    if (types.empty()) return;
    for (const ComponentType* t : types) {
        int count = 0;
        std::vector<Object*> stack(roots_.begin(), roots_.end());
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            if (o->pendingDestroy_) continue;
            for (auto& c : o->components_) count += &c->type() == t;
            for (Object* ch : o->children_) stack.push_back(ch);
        }
        if (count < 2) continue;
        int seen = count;  // those already in the scene come first
        for (auto& p : pending) seen -= &p.component->type() == t;
        for (auto& p : pending)
            if (&p.component->type() == t)
                if (++seen == 2)
                    failAt(p.file, p.desc->line, "object '" + p.component->object().path() + "': a second " + t->name +
                                                     " in the scene (one per scene)");
    }
}

// Builds objects from specs; on an error, whatever was built is taken out again.
std::vector<Object*> Engine::buildAll(const std::vector<ObjectSpec>& specs, Object* parent) {
    std::vector<Object*> made;
    std::vector<PendingFieldsRef> pending;
    std::vector<Object*> tops;
    try {
        BuildTrail trail;
        for (Object* p = parent; p; p = p->parent()) ++trail.depth;
        for (auto& s : specs) tops.push_back(buildObject(s, parent, nullptr, trail, made, pending));
        checkOnePerScene(pending);
        assignFields(pending, tops);
        createAll(made);
    } catch (...) {
        for (Object* o : made)
            if (!o->pendingDestroy_) destroyTree(*o);
        freeDead();
        throw;
    }
    return tops;
}

Object* Engine::instantiatePrefab(std::string_view name, Object* parent) {
    ObjectSpec inst;
    inst.name = std::string(name);
    inst.prefab = std::string(name);
    inst.file = assetsDir_ + "/prefabs/" + std::string(name) + ".prefab";
    inst.line = 1;
    return buildAll({inst}, parent).front();
}

Object* Engine::instantiate(const Object& source, Object* parent) {
    std::vector<Object*> made;
    std::vector<std::pair<const Object*, Object*>> pairs;
    // Structure first, so references inside the copy can find their targets.
    std::function<Object*(const Object&, Object*)> copy = [&](const Object& src, Object* p) {
        Object* o = newObject(src.name_, p);
        made.push_back(o);
        pairs.push_back({&src, o});
        o->tag_ = src.tag_;
        o->shownSelf_ = src.shownSelf_;
        o->shownInHierarchy_ = o->shownSelf_ && (!p || p->shown());
        o->localPos_ = src.localPos_;
        o->localRot_ = src.localRot_;
        o->localScale_ = src.localScale_;
        o->markTransformDirty();
        for (auto& c : src.components_) {
            auto nc = c->type().make();
            Component* raw = nc.get();
            o->attach(std::move(nc), c->type());
            registerAttached(*raw);
        }
        for (auto* ch : src.children_) copy(*ch, o);
        return o;
    };
    Object* top = copy(source, parent);
    for (auto& [src, dst] : pairs) {
        FieldContext ctx;
        ctx.self = dst;
        ctx.resolve = [this, top, &source](std::string_view name) -> Object* {
            // A reference into the original's own tree points into the copy.
            std::string rel(name);
            std::string prefix = source.path();
            if (rel.rfind(prefix, 0) == 0) {
                rel = rel.substr(prefix.size());
                if (!rel.empty() && rel[0] == '/') rel = rel.substr(1);
                return rel.empty() ? top : top->find(rel);
            }
            return find(name);
        };
        for (size_t i = 0; i < src->components_.size(); ++i) {
            Component& from = *src->components_[i];
            Component& to = *dst->components_[i];
            for (auto& f : from.type().fields) {
                try {
                    f.set(to, f.show(from), ctx);
                } catch (const FieldError&) {
                    // A reference whose target is gone stays empty in the copy.
                }
            }
        }
    }
    createAll(made);
    return top;
}

// ---- Scenes ----------------------------------------------------------------------------------------------

void Engine::loadScene(std::string_view name) {
    impl_->loadPending = true;
    impl_->pendingScene = std::string(name);
    impl_->pendingIndex = -1;
}

void Engine::loadScene(int buildIndex) {
    impl_->loadPending = true;
    impl_->pendingScene.clear();
    impl_->pendingIndex = buildIndex;
}

void Engine::loadSceneNow(std::string_view requested) {
    int index = build_.indexOf(requested);
    std::string name = index >= 0 ? build_.names[static_cast<size_t>(index)] : std::string(requested);
    std::string path = scenePath(name);
    std::error_code ec;
    if (index < 0 && !std::filesystem::exists(path, ec))
        throw AssetError(assetsDir_ + "/scenes/build.list:0: no scene named '" + std::string(requested) + "'");
    // Read the whole file before anything of the current scene goes.
    SceneSpec desc = parseSceneFile(path);

    std::vector<Object*> old;
    for (Object* r : roots_)
        if (!r->kept_) old.push_back(r);
    for (Object* r : old) destroyTree(*r);
    freeDead();
    dropUnusedWorlds();
    impl_->presses.clear();
    input_.releaseAll();

    sceneName_ = name;
    sceneIndex_ = index;
    // The scene's physics starts on a step of its own: time left over from the
    // last scene's frames is not carried into it.
    impl_->accumulator = 0;
    sceneStartStep_ = time_.physicsSteps;
    ++scenesLoaded_;
    sceneFresh_ = true;
    if (recorder_) recorder_->scene(time_.unscaledTime, name);
    buildAll(desc.roots, nullptr);
    logInfo(cat("scene ", name, " index ", index));
}

}  // namespace kb
