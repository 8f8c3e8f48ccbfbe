/*
 * Turns a level's floor lines into terrain heights, blocks, doors and markers, and later slides
 * the doors open. ResetLevel clears the previous build and walks the script cell by cell, where
 * the sign of a symbol's height chooses between an object, nothing, and a raised block with its
 * samples. The heights gather in one grid that is written at the end, and the floating objects are
 * rebuilt after it. Updates watch the player's z until OpenDoors sets the opening flag, then only
 * move doors until a rebuild clears it.
 */
#include "gunner/floor_controller.h"

#include <algorithm>
#include <cmath>

#include "gunner/floating_controller.h"
#include "gunner/game_manager.h"
#include "platform/audio/audio.h"
#include "platform/render/render3d.h"

namespace gunner {

void FloorController::declare(kb::Fields<FloorController>& f) {
    f.add("cubemesh", &FloorController::cubemesh).add("fog", &FloorController::fog).add("door", &FloorController::door);
    f.method("OpenDoors", &FloorController::OpenDoors);
}

namespace {

// To the nearest whole number, a half to the even one (2.5 gives 2, 3.5 gives 4).
int roundHalfEven(float v) {
    float down = std::floor(v);
    float rest = v - down;
    int n = static_cast<int>(down);
    if (rest > 0.5f) return n + 1;
    if (rest < 0.5f) return n;
    return n % 2 == 0 ? n : n + 1;
}

}  // namespace

// A cell's end is computed just as the next cell's begin, so neighbours leave no gap and no
// overlap. With 2.5 samples per cell the first four ranges are [0,2), [2,5), [5,8) and [8,10).
SampleRange cellSamples(int index, float perCell) {
    return {roundHalfEven(static_cast<float>(index) * perCell), roundHalfEven(static_cast<float>(index + 1) * perCell)};
}

void FloorController::ResetLevel() {
    LevelManager& info = LevelInfo();
    if (info.Level() == currentLevel) return;
    destroyAll(ldoors);
    destroyAll(rdoors);
    destroyAll(mBlocks);
    destroyAll(mFogMarkers);
    opening = false;
    // Held in a local vector because the build reverses it in place.
    std::vector<std::u16string> script = info.FloorScript();
    reset();
    BuildSceneFromScript(script);
    if (auto* floating = object().get<FloatingController>()) floating->ResetLevel();
    // Set last: if the build throws, the level still counts as not built and the next call tries
    // again.
    currentLevel = info.Level();
}

void FloorController::BuildSceneFromScript(std::vector<std::u16string>& script) {
    const int n = static_cast<int>(script.size());
    const float cellDepth = n > 0 ? zSpan() / static_cast<float>(n) : 0;
    kb::HeightGrid heights = TerrainHeights();
    // The script's last line becomes row 0, at z 0.
    std::reverse(script.begin(), script.end());
    const float zs = n > 0 ? static_cast<float>(terrainZRes) / static_cast<float>(n) : 0;
    for (int r = 0; r < n; ++r) {
        const std::u16string& line = script[static_cast<size_t>(r)];
        const int l = static_cast<int>(line.size());
        // Each line is divided by its own length, so a line of 20 symbols spans the same width as
        // one of 10, with cells half as wide.
        const float cellWidth = xSpan() / static_cast<float>(l);
        const float xs = static_cast<float>(terrainXRes) / static_cast<float>(l);
        for (int c = 0; c < l; ++c) {
            char16_t ch = line[static_cast<size_t>(c)];
            float h = GetHeightForSymbol(ch);
            if (h < 0) {
                BuildObjects(ch, r, c, cellWidth, cellDepth);
            } else if (h > 0) {
                BuildCubeMesh(ch, r, c, h, cellWidth, cellDepth);
                SampleRange zr = cellSamples(r, zs), xr = cellSamples(c, xs);
                // Keeps the ranges inside the grid, whose size is read separately from the
                // resolution used for the scaling.
                zr.end = std::min(zr.end, heights.depth);
                xr.end = std::min(xr.end, heights.width);
                for (int z = zr.begin; z < zr.end; ++z)
                    std::fill_n(heights.values.begin() + static_cast<std::ptrdiff_t>(z) * heights.width + xr.begin,
                                std::max(0, xr.end - xr.begin), h);
            }
        }
    }
    setTerrainHeights(heights);
}

void FloorController::BuildCubeMesh(char16_t, int row, int col, float height, float posXScale, float posZScale) {
    if (height == 0) return;
    kb::Vec3 at{static_cast<float>(col) * posXScale + 0.5f * posXScale, 0, static_cast<float>(row) * posZScale + 0.5f * posZScale};
    kb::Object* block = copyTemplate(cubemesh, at, kb::Quat::identity());
    if (!block) return;
    // The Y scale is twice height times the Y span: height 0.3 and span 10 give 6. A unit cube
    // centred on its origin would then reach from -3 to 3.
    block->setLocalScale({posMaxX / static_cast<float>(terrainXRes) + posXScale, ySpan() * 20 / 10 * height,
                          posMaxZ / static_cast<float>(terrainZRes) + posZScale});
    if (auto* look = block->get<kb::MeshRenderer>()) look->setEnabled(false);
    mBlocks.emplace_back(block);
}

void FloorController::BuildObjects(char16_t symbol, int row, int col, float posXScale, float posZScale) {
    const float x = static_cast<float>(col) * posXScale, z = static_cast<float>(row) * posZScale;
    if (symbol == u'g' || symbol == u'G') {
        kb::Object* from = door.get();
        if (!from) return;
        // With cells 2 wide, column 4 starts at x 8: a left door stands at 7 and a right door at
        // 9.
        kb::Vec3 at{symbol == u'g' ? x - 0.5f * posXScale : x + 0.5f * posXScale, posMaxY / 3, z + 0.6f * posZScale};
        kb::Object* d = copyTemplate(door, at, from->rotation());
        d->setLocalScale({1, 1, posMaxY * 0.0625f});
        (symbol == u'g' ? ldoors : rdoors).emplace_back(d);
    } else if (symbol == u'-') {
        if (kb::Object* marker = copyTemplate(fog, {x + 0.5f * posXScale, 0, z + 0.5f * posZScale}, kb::Quat::identity()))
            mFogMarkers.emplace_back(marker);
    }
}

void FloorController::OpenDoors() {
    // The first door's y and z serve the whole side, so all left doors slide to one point. The
    // right side works the same way.
    if (kb::Object* first = ldoors.empty() ? nullptr : ldoors.front().get()) {
        kb::Vec3 p = first->position();
        lopened = {posMinX, p.y, p.z};
    }
    if (kb::Object* first = rdoors.empty() ? nullptr : rdoors.front().get()) {
        kb::Vec3 p = first->position();
        ropened = {posMaxX, p.y, p.z};
    }
    // The doors' slide is heard once, when they start moving.
    if (!opening && !(ldoors.empty() && rdoors.empty()))
        if (auto* sound = object().get<kb::AudioSource>()) sound->play();
    // Set after the sound check, which reads it to tell the first call from later ones.
    opening = true;
}

void FloorController::onUpdate() {
    if (opening) {
        // A share of the remaining distance, so the doors slow down as they go: after one second a
        // little under half of the way is left.
        float t = kb::gameTime().deltaTime * 0.75f;
        for (kb::ObjectRef& r : ldoors)
            if (kb::Object* d = r.get()) d->setPosition(kb::Vec3::lerp(d->position(), lopened, t));
        for (kb::ObjectRef& r : rdoors)
            if (kb::Object* d = r.get()) d->setPosition(kb::Vec3::lerp(d->position(), ropened, t));
        return;
    }
    GameManager* gm = GameManager::Instance();
    // With posMaxZ at 100 the doors open from z 88. Without a manager they stay shut.
    if (gm && gm->PlayerPosition().z >= posMaxZ * 0.88f) OpenDoors();
}

}  // namespace gunner
