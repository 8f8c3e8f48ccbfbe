// The rail movement of the player: at each level start the level is rebuilt
// if needed, the path is read from the "[FLOATING]" section and the player put
// on its first point; each physics step then steers the player's 3D rigid body
// at its current point at maxSpeed, and the path's end brings up the end menu.
#pragma once

#include <string>
#include <vector>

#include "gunner/terrain_controller.h"
#include "platform/physics/physics3d.h"

namespace gunner {

class GameManager;

class Movement : public kb::Component {
public:
    kb::ObjectRef cameraObj;                    // not read
    float acceleration = 500;                   // not read
    kb::Ref<TerrainController> terrainController;  // the floor builder: rebuilds, bounds, height rule
    float maxSpeed = 20;                        // world units per second the body is steered toward
    kb::Vec2 horizontalMovement;                // not used
    float deceleration = 0, decelerationX = 0, decelerationZ = 0;  // not used
    std::vector<kb::Vec3> path;                 // this level's path points, in travel order
    int current = 0;                            // the point the body is heading for
    kb::Vec3 heading;                           // the direction steered in this step
    float lastDistance = 0;
    // How long the player may ride without coming closer to its point before
    // the path counts as one that cannot be ridden (a wall in the way, a point
    // inside one): then the level is reported and the player goes back to the
    // menu, as for a level script that fails to load.
    float stuckSeconds = 2;
    static void declare(kb::Fields<Movement>& f);

    // Starts (or restarts) the current level: rebuild if the level number
    // changed, read the path, put the player on its first point (its velocity
    // is kept). A level that cannot be started is reported once and the player
    // goes back to the menu (GameManager::LevelFailed).
    void StartLevel();
    // The path of a floating section (its lines, top first): a point for each
    // height character but "#", a fifth of a cell in, three tenths of a row in
    // and 0.3 of a height level up; ordered nearest first from the first one
    // read, and ended at 0.99 of the terrain's depth. Throws std::out_of_range
    // when the section has no such character.
    std::vector<kb::Vec3> ReadPath(std::vector<std::u16string> script) const;

    // Starts the level. The terrain's builders must have taken the terrain's
    // bounds first: the scene lists the terrain before the player, so they run
    // first; should a scene not, the start waits for them (onUpdate).
    void onStart() override;
    void onUpdate() override;
    // The steering step, then the game manager hears where the player is.
    void onPhysicsStep() override;

private:
    // Where a path point comes from: its line (counted from the top of the
    // section), column and character; the point added at the path's end has
    // the cell of the point before it.
    struct PathCell {
        int line = 0, column = 0;
        char16_t symbol = 0;
        bool end = false;
    };
    kb::Ref<kb::RigidBody3D> body_;
    bool waitingForTerrain_ = false;
    std::vector<PathCell> cells_;  // of path, point by point
    // The progress watch: the point it is watching, the nearest the player has
    // come to it, and for how long it has come no nearer.
    int watched_ = -1;
    float nearest_ = 0;
    float stuckFor_ = 0;
    bool atEnd_ = false;  // the last point was reached: the ride is over, the body settles on it
    std::vector<kb::Vec3> readPath(std::vector<std::u16string> script, std::vector<PathCell>* cells) const;
    void watchProgress(float distance, GameManager& gm);
    // Throws LevelScriptError for a path point inside the floor's walls: the
    // player could never reach it.
    void checkPointsClearOfWalls(const std::vector<kb::Vec3>& points, const std::vector<PathCell>& cells,
                                 const LevelManager& info) const;
    // "its point '1' in column 3", or for the point at the path's end "the
    // path's end after its last point '1' in column 3".
    static std::string describe(const PathCell& cell);
};

}  // namespace gunner
