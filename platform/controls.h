// The player's controls in the settings store. Each settable action keeps two
// string keys, written only once the player sets them:
//   "Controls.ACTION.keys"  the keys, by their driver names ("up,w")
//   "Controls.ACTION.pad"   the pad buttons ("rt,a")
// "none" is an action with nothing bound there. A key missing means the default.
#pragma once

#include <string>

#include "platform/input.h"

namespace kb {

class Store;

// The store key of an action's keys ("Controls.gas.keys") or pad buttons ("Controls.gas.pad").
std::string controlsKeysKey(Action a);
std::string controlsPadKey(Action a);

// Reads every settable action's bindings from the store into controls, over the
// defaults. A stored value that does not read as a list of names (or is not a
// string) leaves that half of the action at its default, with one error line
// naming the key and the value.
void loadControls(Controls& controls, const Store& store);
// Writes one action's bindings; a half equal to the default is removed instead.
void saveControls(const Controls& controls, Store& store, Action a);
// Brings back the defaults, in controls and in the store.
void resetControls(Controls& controls, Store& store);

// The settable actions' bindings as a recording keeps them (after "# controls "):
// "gas=up,w/rt,a brake=down,s/lt,b ...", so a run replays as it was played
// whatever the player's controls are by then.
std::string controlsText(const Controls& controls);
// Reads controlsText's form into controls, over the defaults; false (controls
// left at the defaults) for text that does not read.
bool readControlsText(const std::string& text, Controls& controls);

// A list of names as stored: "up,w", or "none" for an empty list.
std::string keyList(const std::vector<Key>& keys);
std::string padList(const std::vector<PadButton>& pads);

}  // namespace kb
