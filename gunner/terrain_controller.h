// The base of the two level builders (FloorController, FloatingController),
// on the object that carries the level's Terrain: the terrain's bounds, the
// height rule, the whole heightmap read and written at once, and the level
// script of the current level.
//
// Cells map onto the world from its origin: row r of a section of N lines
// covers z from r * (Z span / N), column c of a line of L characters x from
// c * (X span / L). So a level lines up with its heightmap when the terrain's
// corner is at the origin.
#pragma once

#include <vector>

#include "gunner/level_manager.h"
#include "platform/core/engine.h"
#include "platform/physics/terrain.h"

namespace gunner {

class TerrainController : public kb::Component {
public:
    kb::Terrain* terrain = nullptr;  // the Terrain on this object
    kb::Terrain* tData = nullptr;    // its heightmap data: the same component here
    int terrainXRes = 0, terrainZRes = 0;
    float mStrength = 0.0625f;       // one height level as a share of the terrain's height
    float posMinX = 0, posMinY = 0, posMinZ = 0;  // the terrain object's world position
    float posMaxX = 0, posMaxY = 0, posMaxZ = 0;  // the terrain's size (not position plus size)

    // Builds the level; nothing here, the builders replace it.
    virtual void ResetLevel() {}

    // The whole heightmap, first index z; writing stores it, then refreshes and
    // flushes the terrain so that its collider and mesh show it.
    kb::HeightGrid TerrainHeights() const;
    void setTerrainHeights(const kb::HeightGrid& heights);
    kb::Vec3 PosMin() const { return {posMinX, posMinY, posMinZ}; }
    kb::Vec3 PosMax() const { return {posMaxX, posMaxY, posMaxZ}; }
    float xSpan() const { return posMaxX - posMinX; }
    float ySpan() const { return posMaxY - posMinY; }
    float zSpan() const { return posMaxZ - posMinZ; }
    // The game manager's level script of the current level (see GameManager::LevelInfo).
    LevelManager& LevelInfo() const;

    // Every sample of the heightmap to 0 (one read, one write).
    void reset();
    // The height rule: "#" 0, "0" to "9" and "A" to "F" their level times
    // mStrength (a share of the terrain's height), any other character -1.
    float GetHeightForSymbol(char16_t ch) const;

    // Whether the set-up has run (the bounds are known).
    bool setUp() const { return setUp_; }

    // The set-up: the bounds of the Terrain on this object, then ResetLevel.
    // Each builder runs it for itself. A level script that fails to load ends
    // the build here and sends the player back to the menu (GameManager::LevelFailed).
    void onStart() override;

protected:
    // A shown copy of a template at a world position and rotation (a template
    // is a hidden scene object); null when the template is missing.
    static kb::Object* copyTemplate(const kb::ObjectRef& source, kb::Vec3 position, kb::Quat rotation);
    // Destroys every object of the list and empties it.
    static void destroyAll(std::vector<kb::ObjectRef>& objects);

private:
    bool setUp_ = false;
};

}  // namespace gunner
