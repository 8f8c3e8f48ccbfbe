/*
 * Gives the level builders their common ground: terrain bounds, heightmap access, template copies
 * and the meaning of a height symbol. onStart takes the bounds and then calls the virtual
 * ResetLevel, so a derived builder finds them ready.
 */
#include "gunner/terrain_controller.h"

#include <algorithm>

#include "gunner/game_manager.h"

namespace gunner {

void TerrainController::onStart() {
    terrain = object().get<kb::Terrain>();
    tData = terrain;
    if (terrain) {
        terrainXRes = terrainZRes = terrain->resolution;
        kb::Vec3 corner = object().position();
        posMinX = corner.x;
        posMinY = corner.y;
        posMinZ = corner.z;
        posMaxX = terrain->size.x;
        posMaxY = terrain->size.y;
        posMaxZ = terrain->size.z;
    }
    // Set before the build and even without a Terrain, so a failed build does not leave Movement
    // waiting.
    setUp_ = true;
    try {
        ResetLevel();
    } catch (const std::exception& e) {
        if (GameManager* gm = GameManager::Instance()) gm->LevelFailed(e);
        else kb::logError(kb::cat(object().path(), ": ", e.what()));
    }
}

LevelManager& TerrainController::LevelInfo() const {
    GameManager* gm = GameManager::Instance();
    // When thrown from within ResetLevel during onStart, this ends in the handler there and is
    // logged.
    if (!gm) throw std::logic_error("no GameManager in the scene to hand out the level script");
    return gm->LevelInfo();
}

kb::HeightGrid TerrainController::TerrainHeights() const {
    if (!tData) return {};
    return tData->heights(0, 0, terrainXRes, terrainZRes);
}

void TerrainController::setTerrainHeights(const kb::HeightGrid& heights) {
    if (!tData) return;
    tData->setHeights(0, 0, heights);
    tData->refresh();
    terrain->flush();
}

void TerrainController::reset() {
    // Read first only to get a grid of the right size; its values are all overwritten.
    kb::HeightGrid h = TerrainHeights();
    std::fill(h.values.begin(), h.values.end(), 0.f);
    setTerrainHeights(h);
}

kb::Object* TerrainController::copyTemplate(const kb::ObjectRef& source, kb::Vec3 position, kb::Quat rotation) {
    kb::Object* from = source.get();
    if (!from) return nullptr;
    kb::Object* copy = kb::engine().instantiate(*from);
    copy->setPosition(position);
    copy->setRotation(rotation);
    copy->setShown(true);
    return copy;
}

void TerrainController::destroyAll(std::vector<kb::ObjectRef>& objects) {
    // References whose object no longer exists yield null and are skipped.
    for (kb::ObjectRef& r : objects)
        if (kb::Object* o = r.get()) kb::engine().destroy(o);
    objects.clear();
}

float TerrainController::GetHeightForSymbol(char16_t ch) const {
    if (ch == u'#') return 0;
    // With the default mStrength "8" gives 0.5 and "F" 0.9375, just short of full height. Real
    // heights are not negative, which leaves -1 free to mean no height; lowercase letters give it
    // too.
    if (ch >= u'0' && ch <= u'9') return mStrength * static_cast<float>(ch - u'0');
    if (ch >= u'A' && ch <= u'F') return mStrength * static_cast<float>(10 + (ch - u'A'));
    return -1;
}

}  // namespace gunner
