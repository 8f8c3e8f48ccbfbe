// The floor builder: shapes the terrain from the "[FLOOR]" section, sets an
// invisible block on every raised cell, places the left ("g") and right ("G")
// doors and the fog markers ("-"), has the floating objects rebuilt, and
// slides the doors open once the player nears the far end.
#pragma once

#include <vector>

#include "gunner/terrain_controller.h"

namespace gunner {

class FloorController : public TerrainController {
public:
    kb::ObjectRef cubemesh;  // template of the invisible block (a collider; its renderer is switched off)
    kb::ObjectRef fog;       // template of a fog marker
    kb::ObjectRef door;      // template of a door; every door takes its world rotation
    int currentLevel = -1;   // the level number of the last build
    std::vector<kb::ObjectRef> ldoors, rdoors;  // this build's doors, in the order built
    kb::Vec3 lopened, ropened;                   // where the left and right doors slide to
    bool opening = false;
    static void declare(kb::Fields<FloorController>& f);

    // Rebuilds the floor and the floating objects when the level number changed
    // since the last build. A rebuild also removes the earlier build's blocks
    // and fog markers and puts the doors back closed.
    void ResetLevel() override;
    // The floor walk over script (the section's lines, top first; reversed here):
    // blocks, doors and markers made, the heightmap written once.
    void BuildSceneFromScript(std::vector<std::u16string>& script);
    // A door or fog marker for one cell that is not a height.
    void BuildObjects(char16_t symbol, int row, int col, float posXScale, float posZScale);
    // The invisible block of one raised cell (symbol is not used).
    void BuildCubeMesh(char16_t symbol, int row, int col, float height, float posXScale, float posZScale);
    // Fixes the doors' targets (the terrain's left and right edges) and starts their motion.
    void OpenDoors();

    // Slides open doors; opens them once the player is past 0.88 of the depth.
    void onUpdate() override;

    // The blocks and fog markers of this build.
    const std::vector<kb::ObjectRef>& blocks() const { return mBlocks; }
    const std::vector<kb::ObjectRef>& fogMarkers() const { return mFogMarkers; }

private:
    // Kept so that the next level's build can take them away.
    std::vector<kb::ObjectRef> mBlocks, mFogMarkers;
};

// The heightmap samples [begin, end) of cell index of a section whose cells
// are perCell samples wide (the resolution over the number of cells): both
// ends rounded to the nearest whole sample, halves to the even one.
struct SampleRange {
    int begin, end;
};
SampleRange cellSamples(int index, float perCell);

}  // namespace gunner
