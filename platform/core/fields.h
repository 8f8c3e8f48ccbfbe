// Scene-set fields and the component registry.
//
// Each component type declares its scene-set fields once, beside the class:
//
//   static void declare(kb::Fields<Buttons>& f) {
//       f.add("speed", &Buttons::speed).add("backw", &Buttons::backw);
//       f.method("Pressed", &Buttons::Pressed);
//   }
//
// The member initialisers are the defaults; scene files hold only overrides.
// Methods declared here can be bound to interface buttons in scene files.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/object.h"

namespace kb {

// A scene-set value that could not be read; the scene loader adds file, line,
// object and field to the message.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where a field value is read: lets reference fields find objects by name.
struct FieldContext {
    Object* self = nullptr;
    // Finds an object by name or "/"-path: first within the template instance
    // being built, then in the whole scene. Null when there is none.
    std::function<Object*(std::string_view)> resolve;
};

// The values a number field accepts; a scene value outside them is a load
// error. Every number must be finite whatever its range. A vector field holds
// each of its numbers to the range (each coordinate of each point).
struct FieldRange {
    double min = -1e300, max = 1e300;
    bool minExclusive = false;
    bool magnitude = false;  // the size of the number is in range, either sign
    static constexpr FieldRange atLeast(double v) { return {v, 1e300, false}; }
    static constexpr FieldRange above(double v) { return {v, 1e300, true}; }
    static constexpr FieldRange between(double lo, double hi) { return {lo, hi, false}; }
    // Above lo, up to hi.
    static constexpr FieldRange aboveUpTo(double lo, double hi) { return {lo, hi, true}; }
    // From -limit to limit.
    static constexpr FieldRange within(double limit) { return {-limit, limit, false}; }
    // lo <= |v| <= hi: a scale that may mirror but never flattens.
    static constexpr FieldRange sizeEitherSign(double lo, double hi) { return {lo, hi, false, true}; }
    constexpr bool bounded() const { return min > -1e300 && max < 1e300; }
    // Compared as the game holds them, in float: "0.01" reads as the bound 0.01 does.
    constexpr bool contains(double v) const {
        float m = static_cast<float>(magnitude ? (v < 0 ? -v : v) : v);
        float lo = static_cast<float>(min), hi = static_cast<float>(max);
        return (minExclusive ? m > lo : m >= lo) && m <= hi;
    }
    // "> 0", ">= 0", "0 to 1", "> 0 and <= 1e+06", "-1000 to -0.001 or 0.001 to 1000".
    std::string describe() const;
};

// An object's pose in a scene file (its pos, rot and scale, each number):
// far beyond any level, well short of where the physics loses its precision
// or overflows.
inline constexpr FieldRange kPositionRange = FieldRange::within(1e5);  // metres, or canvas units
inline constexpr FieldRange kAngleRange = FieldRange::within(3600);    // degrees: ten turns either way
inline constexpr FieldRange kScaleRange = FieldRange::sizeEitherSign(1e-3, 1e3);

// Checks a parsed value against a range (each number of a vector); throws FieldError.
void checkRange(double v, const FieldRange& r, std::string_view text);
template <class V>
void checkFieldRange(const V& v, const FieldRange& r, std::string_view text) {
    if constexpr (std::is_arithmetic_v<V>) checkRange(static_cast<double>(v), r, text);
    else if constexpr (requires { v.x; v.y; v.z; }) {
        checkRange(v.x, r, text);
        checkRange(v.y, r, text);
        checkRange(v.z, r, text);
    } else if constexpr (requires { v.x; v.y; }) {
        checkRange(v.x, r, text);
        checkRange(v.y, r, text);
    } else if constexpr (requires { v.begin(); v.end(); typename V::value_type; }) {
        for (const auto& e : v) checkFieldRange(e, r, text);
    } else {
        static_assert(std::is_arithmetic_v<V>, "a range is for number and vector fields");
    }
}

// Checks a word against the ones a field takes; throws FieldError naming them.
void checkChoice(const std::string& v, const std::vector<std::string>& choices);

// A method call bound in a scene: "Object:Method" or "Object:Method(arg)".
struct Binding {
    ObjectRef target;
    Component* component = nullptr;
    int method = -1;
    std::string arg;
    void invoke() const;
};
using Bindings = std::vector<Binding>;

// ---- Value codecs -----------------------------------------------------------------
// parse() reads a scene token (quotes already removed); show() writes it back.

template <class V, class = void>
struct FieldCodec;  // undefined for unsupported field types

#define KB_CODEC(V, NAME)                                              \
    template <>                                                        \
    struct FieldCodec<V> {                                             \
        static constexpr const char* name = NAME;                      \
        static V parse(std::string_view s, const FieldContext& ctx);   \
        static std::string show(const V& v);                           \
    }
KB_CODEC(bool, "bool");
KB_CODEC(int, "int");
KB_CODEC(float, "float");
KB_CODEC(std::string, "string");
KB_CODEC(Vec2, "vec2");
KB_CODEC(Vec3, "vec3");
KB_CODEC(Color, "color");
KB_CODEC(std::vector<Vec2>, "points");
KB_CODEC(std::vector<float>, "floats");
KB_CODEC(std::vector<std::string>, "strings");
KB_CODEC(ObjectRef, "object");
KB_CODEC(Bindings, "bindings");
#undef KB_CODEC

// Component references: the value names an object; the field takes that
// object's first component of type T.
template <class T>
struct FieldCodec<Ref<T>> {
    static constexpr const char* name = "component";
    static Ref<T> parse(std::string_view s, const FieldContext& ctx) {
        if (s.empty()) return {};
        Object* o = ctx.resolve(s);
        if (!o) throw FieldError("no object named '" + std::string(s) + "'");
        T* c = o->get<T>();
        if (!c) throw FieldError("object '" + std::string(s) + "' has no such component");
        return Ref<T>(c);
    }
    static std::string show(const Ref<T>& r) { return r ? r->object().name() : ""; }
};

// ---- Declarations -------------------------------------------------------------------

struct FieldInfo {
    std::string name;
    std::string typeName;
    std::function<void(Component&, std::string_view, const FieldContext&)> set;
    std::function<std::string(const Component&)> show;
    bool ranged = false;  // a number field with a declared range
    FieldRange range;
};

// A rule over several fields of one component, checked once a scene has set
// them all (a joint's lower limit not above its upper one, say).
struct FieldRule {
    std::vector<std::string> fields;  // the fields it reads: an error points at the last of them set
    std::function<std::string(const Component&)> check;  // "" when it holds, else what is wrong
};

struct MethodInfo {
    std::string name;
    bool takesArg = false;
    std::function<void(Component&, const std::string&)> call;
};

// Which callbacks a type overrides; the engine only calls those.
enum CallbackBits : unsigned {
    kCbUpdate = 1, kCbLateUpdate = 2, kCbPhysicsStep = 4, kCbGui = 8,
};

struct ComponentType {
    std::string name;
    std::type_index type{typeid(void)};
    std::function<std::unique_ptr<Component>()> make;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    std::vector<FieldRule> rules;
    unsigned callbacks = 0;
    bool onePerObject = false;
    bool onePerScene = false;
    const FieldInfo* field(std::string_view n) const;
    int methodIndex(std::string_view n) const;
};

template <class T>
class Fields {
public:
    explicit Fields(ComponentType& t) : t_(t) {}

    // C is T or a base of T, so inherited fields can be declared by each concrete type.
    template <class V, class C>
        requires std::is_base_of_v<C, T>
    Fields& add(std::string name, V C::*member) {
        t_.fields.push_back(FieldInfo{
            std::move(name), FieldCodec<V>::name,
            [member](Component& c, std::string_view s, const FieldContext& ctx) {
                static_cast<T&>(c).*member = FieldCodec<V>::parse(s, ctx);
            },
            [member](const Component& c) { return FieldCodec<V>::show(static_cast<const T&>(c).*member); }, false, {}});
        return *this;
    }
    // A number (or vector) field that accepts only values in range.
    template <class V, class C>
        requires std::is_base_of_v<C, T>
    Fields& add(std::string name, V C::*member, FieldRange range) {
        t_.fields.push_back(FieldInfo{
            std::move(name), FieldCodec<V>::name,
            [member, range](Component& c, std::string_view s, const FieldContext& ctx) {
                V v = FieldCodec<V>::parse(s, ctx);
                checkFieldRange(v, range, s);
                static_cast<T&>(c).*member = std::move(v);
            },
            [member](const Component& c) { return FieldCodec<V>::show(static_cast<const T&>(c).*member); }, true, range});
        return *this;
    }
    // A number field that must also pass a rule beyond its range (ruleText says
    // what the rule asks, for the error).
    template <class V, class C>
        requires std::is_base_of_v<C, T>
    Fields& add(std::string name, V C::*member, FieldRange range, bool (*check)(V), const char* ruleText) {
        t_.fields.push_back(FieldInfo{
            std::move(name), FieldCodec<V>::name,
            [member, range, check, ruleText](Component& c, std::string_view s, const FieldContext& ctx) {
                V v = FieldCodec<V>::parse(s, ctx);
                checkFieldRange(v, range, s);
                if (!check(v)) throw FieldError("'" + std::string(s) + "' is not " + ruleText);
                static_cast<T&>(c).*member = v;
            },
            [member](const Component& c) { return FieldCodec<V>::show(static_cast<const T&>(c).*member); }, true, range});
        return *this;
    }
    // A text field that takes only one of the given words.
    template <class C>
        requires std::is_base_of_v<C, T>
    Fields& add(std::string name, std::string C::*member, std::vector<std::string> choices) {
        t_.fields.push_back(FieldInfo{
            std::move(name), FieldCodec<std::string>::name,
            [member, choices](Component& c, std::string_view s, const FieldContext& ctx) {
                std::string v = FieldCodec<std::string>::parse(s, ctx);
                checkChoice(v, choices);
                static_cast<T&>(c).*member = std::move(v);
            },
            [member](const Component& c) { return FieldCodec<std::string>::show(static_cast<const T&>(c).*member); }, false, {}});
        return *this;
    }
    // A text field whose scene value is looked up: resolve(value) gives what the
    // field holds (a named constant turned into its value), or throws FieldError.
    template <class C>
        requires std::is_base_of_v<C, T>
    Fields& add(std::string name, std::string C::*member, std::string (*resolve)(std::string_view)) {
        t_.fields.push_back(FieldInfo{
            std::move(name), FieldCodec<std::string>::name,
            [member, resolve](Component& c, std::string_view s, const FieldContext& ctx) {
                static_cast<T&>(c).*member = resolve(FieldCodec<std::string>::parse(s, ctx));
            },
            [member](const Component& c) { return FieldCodec<std::string>::show(static_cast<const T&>(c).*member); }, false, {}});
        return *this;
    }
    // A rule over the named fields that a scene's values must keep: check gives
    // "" when they do, else what is wrong; a load error at the line of the last
    // of them the scene set.
    Fields& rule(std::vector<std::string> fields, std::string (*check)(const T&)) {
        t_.rules.push_back(FieldRule{std::move(fields), [check](const Component& c) { return check(static_cast<const T&>(c)); }});
        return *this;
    }
    // At most one component of this type on an object (a second is a load error).
    Fields& onePerObject() {
        t_.onePerObject = true;
        return *this;
    }
    // At most one active component of this type in a scene load.
    Fields& onePerScene() {
        t_.onePerScene = true;
        return *this;
    }
    Fields& method(std::string name, void (T::*fn)()) {
        t_.methods.push_back({std::move(name), false, [fn](Component& c, const std::string&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    Fields& method(std::string name, void (T::*fn)(const std::string&)) {
        t_.methods.push_back({std::move(name), true, [fn](Component& c, const std::string& a) { (static_cast<T&>(c).*fn)(a); }});
        return *this;
    }
    Fields& method(std::string name, void (T::*fn)(int)) {
        t_.methods.push_back({std::move(name), true, [fn](Component& c, const std::string& a) {
                                  (static_cast<T&>(c).*fn)(FieldCodec<int>::parse(a, {}));
                              }});
        return *this;
    }
    // Bound as "Object:Method(true)" or "Object:Method(false)".
    Fields& method(std::string name, void (T::*fn)(bool)) {
        t_.methods.push_back({std::move(name), true, [fn](Component& c, const std::string& a) {
                                  (static_cast<T&>(c).*fn)(FieldCodec<bool>::parse(a, {}));
                              }});
        return *this;
    }

private:
    ComponentType& t_;
};

// Detects the declare() hook: types without scene-set fields may leave it out.
template <class T>
concept HasDeclare = requires(Fields<T>& f) { T::declare(f); };

// One registry of component types by name for the whole process.
class Registry {
public:
    static Registry& get();

    template <class T>
    void add(std::string name) {
        ComponentType t;
        t.name = std::move(name);
        t.type = typeid(T);
        t.make = [] { return std::make_unique<T>(); };
        if constexpr (HasDeclare<T>) {
            Fields<T> f(t);
            T::declare(f);
        }
        // A callback counts as overridden when T's member is not the base's own.
        using CB = void (Component::*)();
        if constexpr (!std::is_same_v<decltype(&T::onUpdate), CB>) t.callbacks |= kCbUpdate;
        if constexpr (!std::is_same_v<decltype(&T::onLateUpdate), CB>) t.callbacks |= kCbLateUpdate;
        if constexpr (!std::is_same_v<decltype(&T::onPhysicsStep), CB>) t.callbacks |= kCbPhysicsStep;
        if constexpr (!std::is_same_v<decltype(&T::onGui), CB>) t.callbacks |= kCbGui;
        insert(std::move(t));
    }

    // Adds T unless it is registered already (the platform's own screens
    // register their component the first time one is shown).
    template <class T>
    void ensure(std::string name) {
        if (!find(typeid(T))) add<T>(std::move(name));
    }

    const ComponentType* find(std::string_view name) const;
    const ComponentType* find(std::type_index type) const;
    const std::vector<std::unique_ptr<ComponentType>>& all() const { return types_; }

private:
    void insert(ComponentType t);
    std::vector<std::unique_ptr<ComponentType>> types_;
    std::unordered_map<std::string, ComponentType*> byName_;
    std::unordered_map<std::type_index, ComponentType*> byType_;
};

template <class T>
T* Object::add() {
    const ComponentType* t = Registry::get().find(typeid(T));
    if (!t) throw std::logic_error("component type not registered");
    return static_cast<T*>(addComponent(t->name));
}

}  // namespace kb
