// The player's controls in the settings store. Each action the player sets
// (Controls::settable) keeps two string keys, written only once the player sets them:
//   "Controls.ACTION.keys"  the keys, by their driver names ("up,w")
//   "Controls.ACTION.pad"   the pad buttons ("rt,a")
// "none" is an action with nothing bound there. A key missing means the default.
//
// The aim (the Gunner mode's mouse look) keeps two more, also written only once set:
//   "AimSensitivity"  float: how fast the mouse turns the aim, 1 by default (a
//                     tenth of a degree a pixel; 5 is the axes' own scale, half a degree)
//   "AimInvertY"      int: 1 when moving the mouse or the right stick up looks down
#pragma once

#include <string>

#include "platform/input/input.h"

namespace kb {

class Store;

// The store key of an action's keys ("Controls.NAME.keys") or pad buttons ("Controls.NAME.pad").
std::string controlsKeysKey(const Controls& controls, ActionId a);
std::string controlsPadKey(const Controls& controls, ActionId a);

// Reads every settable action's bindings from the store into controls, over the
// defaults. A stored value that does not read as a list of names (or is not a
// string) leaves that half of the action at its default, with one error line
// naming the key and the value.
void loadControls(Controls& controls, const Store& store);
// Writes one action's bindings; a half equal to the default is removed instead.
void saveControls(const Controls& controls, Store& store, ActionId a);
// Brings back the defaults, in controls and in the store.
void resetControls(Controls& controls, Store& store);

// The settable actions' bindings as a recording keeps them (after "# controls "):
// "NAME=up,w/rt,a NAME=down,s/lt,b ...", so a run replays as it was played
// whatever the player's controls are by then.
std::string controlsText(const Controls& controls);
// Reads controlsText's form into controls, over the defaults (an action it
// does not name keeps its default); false (controls left at the defaults) for
// text that does not read, or that names an action the player does not set.
bool readControlsText(const std::string& text, Controls& controls);

// ---- The aim ----
constexpr const char* kAimSensitivityKey = "AimSensitivity";
constexpr const char* kAimInvertYKey = "AimInvertY";
// The sensitivities the controls panel steps through, the default among them.
constexpr float kAimSensitivities[] = {0.25f, 0.5f, 0.75f, 1, 1.25f, 1.5f, 2, 2.5f, 3, 4, 5};
constexpr float kDefaultAimSensitivity = 1;
// How much of a pixel the player's mouse counts at sensitivity 1: 5 is the axes' own scale.
constexpr float kAimPixelScalePerSensitivity = 0.2f;

struct AimSettings {
    float sensitivity = kDefaultAimSensitivity;
    bool invertY = false;
    bool operator==(const AimSettings&) const = default;
};
// The stored aim; a stored value that is not a sensitivity of the panel's range
// (or not a float, or an invert that is not 0 or 1) reads as the default, with
// one error line naming the key and the value.
AimSettings loadAim(const Store& store);
// Reads the stored aim into input (as loadAim).
void loadAim(Input& input, const Store& store);
// Gives input the aim and stores it (a default value is removed instead).
void saveAim(Input& input, Store& store, const AimSettings& aim);
// The aim input is using now.
AimSettings currentAim(const Input& input);
// A sensitivity one step of the panel's up (+1) or down (-1) from s, held at the ends.
float stepAimSensitivity(float s, int steps);

// A list of names as stored: "up,w", or "none" for an empty list.
std::string keyList(const std::vector<Key>& keys);
std::string padList(const std::vector<PadButton>& pads);

}  // namespace kb
