// The sound-on rule: a sound plays only while the stored "Music" string is not "no".
// Read at the moment of the sound, never cached (the engine sound of Buttons excepted).
#pragma once

#include "platform/core/engine.h"
#include "platform/store/store.h"

namespace ride {

inline bool soundOn() { return kb::engine().store().getString("Music") != "no"; }

}  // namespace ride
