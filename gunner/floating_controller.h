// The floating objects builder: blocks ("B"), tall blocks ("S"), coins ("R")
// and doorbells ("T") of the "[FLOATING]" section, at half the terrain's
// height (coins just over the floor cell they stand over). Every other
// character but "-" has no object and is named in the log; the path points
// among them are the rail movement's.
#pragma once

#include <vector>

#include "gunner/terrain_controller.h"

namespace gunner {

class FloatingController : public TerrainController {
public:
    float ObjectHeight = 5;    // height of floating objects in tenths of the Y span
    kb::ObjectRef block;       // template of blocks and tall blocks
    kb::ObjectRef doorbell;
    kb::ObjectRef coin;
    std::vector<kb::ObjectRef> mObjects;  // this build's objects, in the order built
    static void declare(kb::Fields<FloatingController>& f);

    // Removes the earlier build's objects and builds the current level's.
    void ResetLevel() override;
    // Builds from script (the section's lines, top first; reversed here).
    void BuildObjects(std::vector<std::u16string>& script);
};

}  // namespace gunner
