/*
 * Turns the player's bindings and aim into text and store values and back. An action's keys and
 * its pad buttons are two separate lists, and both go through the same pair of templates, one
 * writing a list and one reading it. Reading starts from the defaults and lays over them only what
 * parses, so bad text never leaves a half-read binding in place. Saving works the other way: a
 * value equal to its default is removed from the store. The aim follows the same pattern, but
 * lives in Input as a pixel scale, so it is converted on the way in and out.
 */
#include "platform/input/controls.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/core/log.h"
#include "platform/store/store.h"

namespace kb {

namespace {

// An empty list is written as "none" because readList refuses empty text.
template <class T>
std::string list(const std::vector<T>& items, const char* (*name)(T)) {
    if (items.empty()) return "none";
    std::string s;
    for (T x : items) {
        if (!s.empty()) s += ',';
        s += name(x);
    }
    return s;
}

// "a,b,c" or "none" into items; false for anything else (empty, an unknown
// name, a name twice).
template <class T>
bool readList(const std::string& text, std::vector<T>& out, bool (*fromName)(std::string_view, T&)) {
    out.clear();
    if (text == "none") return true;
    if (text.empty()) return false;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        // The view points into text, so no word is copied. A trailing comma, as in "up,", leaves
        // an empty last word for fromName to judge.
        std::string_view word(text.data() + start, (comma == std::string::npos ? text.size() : comma) - start);
        T x;
        if (!fromName(word, x)) return false;
        for (T y : out)
            if (y == x) return false;
        out.push_back(x);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// A missing key returns without touching into, which already holds the default. The list is read
// into a vector of its own because readList may have added some names before it fails.
template <class T>
void loadHalf(const Store& store, const std::string& key, std::vector<T>& into, bool (*fromName)(std::string_view, T&),
              const char* what) {
    if (!store.has(key)) return;
    std::vector<T> read;
    const std::string text = store.getString(key);
    if (readList(text, read, fromName)) {
        into = std::move(read);
        return;
    }
    // Said once per key and start; the game plays on with the default.
    logError("controls: the stored " + key + " \"" + text + "\" is not a list of " + what + "; using the default");
}

}  // namespace

std::string controlsKeysKey(const Controls& controls, ActionId a) { return "Controls." + controls.name(a) + ".keys"; }
std::string controlsPadKey(const Controls& controls, ActionId a) { return "Controls." + controls.name(a) + ".pad"; }

std::string keyList(const std::vector<Key>& keys) { return list(keys, &keyName); }
std::string padList(const std::vector<PadButton>& pads) { return list(pads, &padButtonName); }

// Space, '=' and '/' separate the parts, so readControlsText can take this back only if no action
// name contains one of them.
std::string controlsText(const Controls& controls) {
    std::string s;
    for (ActionId a : controls.settable()) {
        if (!s.empty()) s += ' ';
        s += controls.name(a) + "=" + keyList(controls.binding(a).keys) + "/" + padList(controls.binding(a).pads);
    }
    return s;
}

bool readControlsText(const std::string& text, Controls& controls) {
    controls.reset();
    // Words are applied to a copy, so a bad word late in the text discards the good ones before it
    // and controls stays at the defaults set above.
    Controls read = controls;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        // For "up=up,w/rt,a", eq is 2 and slash is 7: the keys are the 4 characters from 3,
        // "up,w", and the pad buttons run from 8, "rt,a".
        const size_t eq = word.find('='), slash = word.find('/');
        ActionId a = eq == std::string::npos ? kNoAction : read.find(word.substr(0, eq));
        ActionBinding b;
        // The position checks must come first: the substr calls after them count on both
        // separators being there, in this order.
        if (eq == std::string::npos || slash == std::string::npos || slash < eq || !read.isSettable(a) ||
            !readList(word.substr(eq + 1, slash - eq - 1), b.keys, &keyFromName) ||
            !readList(word.substr(slash + 1), b.pads, &padButtonFromName))
            return false;
        read.set(a, std::move(b));
    }
    controls = read;
    return true;
}

void loadControls(Controls& controls, const Store& store) {
    controls.reset();
    for (ActionId a : controls.settable()) {
        // After the reset this is the default binding, so a half that loadHalf leaves alone keeps
        // its default even when the other half is replaced.
        ActionBinding b = controls.binding(a);
        loadHalf(store, controlsKeysKey(controls, a), b.keys, &keyFromName, "keys");
        loadHalf(store, controlsPadKey(controls, a), b.pads, &padButtonFromName, "pad buttons");
        controls.set(a, std::move(b));
    }
}

void saveControls(const Controls& controls, Store& store, ActionId a) {
    const ActionBinding& b = controls.binding(a);
    const ActionBinding& d = controls.defaults(a);
    // The comparison includes order: "w,up" is stored even if the default is "up,w".
    if (b.keys == d.keys) store.remove(controlsKeysKey(controls, a));
    else store.setString(controlsKeysKey(controls, a), keyList(b.keys));
    if (b.pads == d.pads) store.remove(controlsPadKey(controls, a));
    else store.setString(controlsPadKey(controls, a), padList(b.pads));
}

void resetControls(Controls& controls, Store& store) {
    // Resetting first makes each binding equal its default, so saveControls removes both of its
    // store keys.
    controls.reset();
    for (ActionId a : controls.settable()) saveControls(controls, store, a);
}

// ---- The aim ----

AimSettings loadAim(const Store& store) {
    AimSettings aim;
    for (const Store::Entry& e : store.entries()) {
        // Only what the panel could have written: anything else is said once and played as the default.
        if (e.key == kAimSensitivityKey) {
            const float s = store.getFloat(e.key);
            // The limits are the ends of the panel's table, but a value between two steps, such as
            // 1.1, is accepted as it is.
            if (e.type == Store::Type::Float && std::isfinite(s) && s >= kAimSensitivities[0] &&
                s <= kAimSensitivities[std::size(kAimSensitivities) - 1])
                aim.sensitivity = s;
            else
                logError("controls: the stored " + e.key + " \"" + e.value + "\" is not an aim sensitivity from 0.25 to 5; using the default");
        } else if (e.key == kAimInvertYKey) {
            const int v = store.getInt(e.key);
            if (e.type == Store::Type::Int && (v == 0 || v == 1)) aim.invertY = v == 1;
            else logError("controls: the stored " + e.key + " \"" + e.value + "\" is not 0 or 1; using the default");
        }
    }
    return aim;
}

namespace {

void apply(Input& input, const AimSettings& aim) {
    input.setPlayerAim(aim.sensitivity * kAimPixelScalePerSensitivity, aim.invertY);
}

}  // namespace

void loadAim(Input& input, const Store& store) { apply(input, loadAim(store)); }

void saveAim(Input& input, Store& store, const AimSettings& aim) {
    apply(input, aim);
    if (aim.sensitivity == kDefaultAimSensitivity) store.remove(kAimSensitivityKey);
    else store.setFloat(kAimSensitivityKey, aim.sensitivity);
    if (!aim.invertY) store.remove(kAimInvertYKey);
    else store.setInt(kAimInvertYKey, 1);
}

// Sensitivity 3 is held as a scale of about 0.6 and comes back as 3. Four decimals are enough for
// each of the panel's steps, and saveAim needs the exact value to recognise the default.
AimSettings currentAim(const Input& input) {
    // Back from the scale to the setting, without the scaling's rounding.
    const float s = std::round(input.playerAimScale() / kAimPixelScalePerSensitivity * 10000.f) / 10000.f;
    return {s, input.playerAimInvertY()};
}

float stepAimSensitivity(float s, int steps) {
    constexpr int n = static_cast<int>(std::size(kAimSensitivities));
    // The nearest step to s, then steps on from it.
    int at = 0;
    // The strict comparison gives a tie to the lower step: 1.75 counts as 1.5, so one step up
    // gives 2 and one down gives 1.25.
    for (int i = 1; i < n; ++i)
        if (std::fabs(kAimSensitivities[i] - s) < std::fabs(kAimSensitivities[at] - s)) at = i;
    return kAimSensitivities[std::clamp(at + steps, 0, n - 1)];
}

}  // namespace kb
