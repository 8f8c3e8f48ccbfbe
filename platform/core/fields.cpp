/*
 * Turns scene-file text into typed field values and back, and keeps the table of component types
 * those fields belong to. Each codec's parse either returns a complete value or throws FieldError,
 * so a setter that assigns the result leaves the field untouched when the text is bad. Number and
 * vector codecs share split and parseFloat, while object and binding codecs look names up through
 * the context's resolve function. A parsed binding holds an index into its component type's method
 * list, which invoke later uses to make the call. The registry owns the type records and hands out
 * plain pointers to them.
 */
#include "platform/core/fields.h"
#include "platform/core/number_chars.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kb {

// ---- Helpers ----

static std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The pieces are trimmed views into s, so they must not outlive its text. Empty input gives no
// pieces, but empty pieces between or after separators are kept: "1,,2" gives three and "1," gives
// two. Fixed-size values can therefore reject a stray separator by count, while list codecs skip
// the blanks.
static std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    if (s.empty()) return out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        out.push_back(trim(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start)));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return out;
}

static float parseFloat(std::string_view s) {
    s = trim(s);
    float v = 0;
    auto r = kb::fromChars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range) throw FieldError("'" + std::string(s) + "' is too large a number");
    // Comparing r.ptr with the end makes the whole token count: "1.5x" reads 1.5 but stops at the
    // x, so it is refused.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty())
        throw FieldError("'" + std::string(s) + "' is not a number");
    // "nan" and "inf" read as numbers, but nothing in a scene means them.
    if (!std::isfinite(v)) throw FieldError("'" + std::string(s) + "' is not a finite number");
    return v;
}

std::string FieldRange::describe() const {
    auto num = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", v);
        return std::string(b);
    };
    // 1e300 in either direction stands for "no limit", so such a bound is left out of the text.
    // With min 0 and no max the result is ">= 0"; with neither bound it is empty.
    bool top = max < 1e300;
    if (magnitude) return num(-max) + " to " + num(-min) + " or " + num(min) + " to " + num(max);
    if (!minExclusive && top && min > -1e300) return num(min) + " to " + num(max);
    std::string lo = min > -1e300 ? (minExclusive ? "> " : ">= ") + num(min) : "";
    std::string hi = top ? "<= " + num(max) : "";
    return lo.empty() ? hi : hi.empty() ? lo : lo + " and " + hi;
}

// The text is the whole token as written, so for a vector the error quotes all its numbers and not
// just the one out of range.
void checkRange(double v, const FieldRange& r, std::string_view text) {
    if (!r.contains(v)) throw FieldError("'" + std::string(text) + "' is out of range (" + r.describe() + ")");
}

void checkChoice(const std::string& v, const std::vector<std::string>& choices) {
    for (const std::string& c : choices)
        if (v == c) return;
    std::string list;
    for (const std::string& c : choices) list += (list.empty() ? "" : ", ") + c;
    throw FieldError("'" + v + "' is not one of " + list);
}

// %g keeps six significant digits, which hides float noise: 0.1f prints as "0.1", while 1234567
// prints as "1.23457e+06".
static std::string showFloat(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
    return b;
}

// ---- Codecs ----

bool FieldCodec<bool>::parse(std::string_view s, const FieldContext&) {
    // The match is exact and, unlike the number codecs, does no trimming: "True" or " yes" is an
    // error.
    if (s == "true" || s == "1" || s == "yes") return true;
    if (s == "false" || s == "0" || s == "no") return false;
    throw FieldError("'" + std::string(s) + "' is not true or false");
}
std::string FieldCodec<bool>::show(const bool& v) { return v ? "true" : "false"; }

int FieldCodec<int>::parse(std::string_view s, const FieldContext&) {
    s = trim(s);
    int v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Overflow also ends up here, since from_chars then sets ec. "1.5" fails because reading stops
    // at the point, and "+5" because from_chars takes no plus sign.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty())
        throw FieldError("'" + std::string(s) + "' is not a whole number");
    return v;
}
std::string FieldCodec<int>::show(const int& v) { return std::to_string(v); }

float FieldCodec<float>::parse(std::string_view s, const FieldContext&) { return parseFloat(s); }
std::string FieldCodec<float>::show(const float& v) { return showFloat(v); }

std::string FieldCodec<std::string>::parse(std::string_view s, const FieldContext&) { return std::string(s); }
std::string FieldCodec<std::string>::show(const std::string& v) { return v; }

Vec2 FieldCodec<Vec2>::parse(std::string_view s, const FieldContext&) {
    auto p = split(s, ',');
    if (p.size() != 2) throw FieldError("'" + std::string(s) + "' is not X,Y");
    return {parseFloat(p[0]), parseFloat(p[1])};
}
std::string FieldCodec<Vec2>::show(const Vec2& v) { return showFloat(v.x) + "," + showFloat(v.y); }

Vec3 FieldCodec<Vec3>::parse(std::string_view s, const FieldContext&) {
    auto p = split(s, ',');
    // Two numbers are enough for a point in the plane: "3,4" becomes 3,4,0.
    if (p.size() == 2) return {parseFloat(p[0]), parseFloat(p[1]), 0};
    if (p.size() != 3) throw FieldError("'" + std::string(s) + "' is not X,Y,Z");
    return {parseFloat(p[0]), parseFloat(p[1]), parseFloat(p[2])};
}
std::string FieldCodec<Vec3>::show(const Vec3& v) {
    return showFloat(v.x) + "," + showFloat(v.y) + "," + showFloat(v.z);
}

Color FieldCodec<Color>::parse(std::string_view s, const FieldContext&) {
    // Reads the two hex digits at i. The size test below must come first, as it keeps i + 2 within
    // the token. "#ff8000" gives 255, 128 and 0, so red is 1, green about 0.502, blue 0, and alpha
    // defaults to 1.
    auto hex = [&](size_t i) {
        unsigned v = 0;
        auto r = std::from_chars(s.data() + i, s.data() + i + 2, v, 16);
        if (r.ec != std::errc() || r.ptr != s.data() + i + 2) throw FieldError("'" + std::string(s) + "' is not a colour");
        return static_cast<float>(v) / 255.f;
    };
    if (!s.empty() && s[0] == '#' && (s.size() == 7 || s.size() == 9))
        return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.f};
    auto p = split(s, ',');
    // Numbers in this form are used as given, with no scaling or clamping, so a channel may lie
    // outside 0 to 1.
    if (p.size() == 3 || p.size() == 4)
        return {parseFloat(p[0]), parseFloat(p[1]), parseFloat(p[2]), p.size() == 4 ? parseFloat(p[3]) : 1.f};
    throw FieldError("'" + std::string(s) + "' is not a colour (#rrggbb, #rrggbbaa or R,G,B[,A])");
}
std::string FieldCodec<Color>::show(const Color& c) {
    char b[16];
    // Clamping keeps each channel to two hex digits, and adding 0.5 rounds to nearest: 0.5 becomes
    // 128, written 80. A channel read from hex comes back as the same digits.
    auto q = [](float f) { return static_cast<unsigned>(clamp(f, 0, 1) * 255.f + 0.5f); };
    std::snprintf(b, sizeof b, "#%02x%02x%02x%02x", q(c.r), q(c.g), q(c.b), q(c.a));
    return b;
}

std::vector<Vec2> FieldCodec<std::vector<Vec2>>::parse(std::string_view s, const FieldContext& ctx) {
    std::vector<Vec2> out;
    // Blank pieces are dropped, so "0,0;1,2;" is two points and an empty value is an empty list.
    for (auto part : split(s, ';'))
        if (!part.empty()) out.push_back(FieldCodec<Vec2>::parse(part, ctx));
    return out;
}
std::string FieldCodec<std::vector<Vec2>>::show(const std::vector<Vec2>& v) {
    std::string s;
    for (auto& p : v) {
        if (!s.empty()) s += ';';
        s += FieldCodec<Vec2>::show(p);
    }
    return s;
}

std::vector<float> FieldCodec<std::vector<float>>::parse(std::string_view s, const FieldContext&) {
    std::vector<float> out;
    for (auto part : split(s, ','))
        if (!part.empty()) out.push_back(parseFloat(part));
    return out;
}
std::string FieldCodec<std::vector<float>>::show(const std::vector<float>& v) {
    std::string s;
    for (float f : v) {
        if (!s.empty()) s += ',';
        s += showFloat(f);
    }
    return s;
}

std::vector<std::string> FieldCodec<std::vector<std::string>>::parse(std::string_view s, const FieldContext&) {
    std::vector<std::string> out;
    for (auto part : split(s, ','))
        if (!part.empty()) out.emplace_back(part);
    return out;
}
std::string FieldCodec<std::vector<std::string>>::show(const std::vector<std::string>& v) {
    std::string s;
    for (auto& p : v) {
        if (!s.empty()) s += ',';
        s += p;
    }
    return s;
}

ObjectRef FieldCodec<ObjectRef>::parse(std::string_view s, const FieldContext& ctx) {
    // An empty value means no object and is not an error; a name that resolves to nothing is.
    if (s.empty()) return {};
    Object* o = ctx.resolve ? ctx.resolve(s) : nullptr;
    if (!o) throw FieldError("no object named '" + std::string(s) + "'");
    return ObjectRef(o);
}
std::string FieldCodec<ObjectRef>::show(const ObjectRef& r) { return r ? r->path() : ""; }

// "Object:Method" or "Object:Method(arg)", several joined by ';'.
Bindings FieldCodec<Bindings>::parse(std::string_view s, const FieldContext& ctx) {
    Bindings out;
    for (auto part : split(s, ';')) {
        if (part.empty()) continue;
        size_t colon = part.rfind(':');
        if (colon == std::string_view::npos) throw FieldError("binding '" + std::string(part) + "' is not Object:Method");
        std::string_view objName = part.substr(0, colon), call = part.substr(colon + 1), arg;
        bool hasArg = false;
        if (size_t open = call.find('('); open != std::string_view::npos) {
            // This check also protects the length below: "Go(" ends in '(' and throws, while
            // "Go()" has size 4 and open 2, giving an argument of length 0.
            if (call.back() != ')') throw FieldError("binding '" + std::string(part) + "' has no closing ')'");
            arg = call.substr(open + 1, call.size() - open - 2);
            call = call.substr(0, open);
            hasArg = true;
        }
        Object* o = ctx.resolve ? ctx.resolve(objName) : nullptr;
        if (!o) throw FieldError("no object named '" + std::string(objName) + "'");
        Binding b;
        // The first component with a method of that name wins. A mismatch over the argument throws
        // at once, without trying later components.
        for (auto& c : o->components()) {
            int m = c->type().methodIndex(call);
            if (m >= 0) {
                if (c->type().methods[static_cast<size_t>(m)].takesArg != hasArg)
                    throw FieldError("method '" + std::string(call) + (hasArg ? "' takes no argument" : "' needs an argument"));
                b.component = c.get();
                b.method = m;
                break;
            }
        }
        if (!b.component) throw FieldError("object '" + std::string(objName) + "' has no method '" + std::string(call) + "'");
        b.target = ObjectRef(o);
        // The argument stays text here; methods taking an int or bool convert it each time the
        // binding is invoked.
        b.arg = std::string(arg);
        out.push_back(std::move(b));
    }
    return out;
}
std::string FieldCodec<Bindings>::show(const Bindings& v) {
    std::string s;
    for (auto& b : v) {
        if (!b.target || !b.component) continue;
        if (!s.empty()) s += ';';
        s += b.target->path();
        s += ':';
        s += b.component->type().methods[static_cast<size_t>(b.method)].name;
        // The parentheses are written even around an empty argument, because parse tells the two
        // kinds of method apart by them.
        if (b.component->type().methods[static_cast<size_t>(b.method)].takesArg) s += "(" + b.arg + ")";
    }
    return s;
}

void Binding::invoke() const {
    // A binding to an object that has since gone does nothing.
    if (!target || !component || method < 0) return;
    component->type().methods[static_cast<size_t>(method)].call(*component, arg);
}

// ---- Types and registry ----

const FieldInfo* ComponentType::field(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

// Gives the position in declaration order, or -1. If a name was declared twice, the first is
// found.
int ComponentType::methodIndex(std::string_view n) const {
    for (size_t i = 0; i < methods.size(); ++i)
        if (methods[i].name == n) return static_cast<int>(i);
    return -1;
}

Registry& Registry::get() {
    static Registry r;
    return r;
}

void Registry::insert(ComponentType t) {
    // The first registration under a name is kept and the new record is dropped, even if it
    // describes another type.
    if (byName_.count(t.name)) return;  // registering twice is harmless
    // Each record lives in its own allocation, so the pointers in both maps stay valid as types_
    // grows. The keys are read through p because t has been moved from.
    auto p = std::make_unique<ComponentType>(std::move(t));
    byName_[p->name] = p.get();
    byType_[p->type] = p.get();
    types_.push_back(std::move(p));
}

const ComponentType* Registry::find(std::string_view name) const {
    // The map is keyed by std::string without transparent lookup, so the view has to be copied to
    // search it.
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

const ComponentType* Registry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

}  // namespace kb
