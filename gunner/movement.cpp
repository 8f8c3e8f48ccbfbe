/*
 * Turns a level's symbol rows into an ordered list of 3D points and steers a rigid body from one
 * to the next. A start rebuilds the floor, reads the points, checks them against it and only then
 * replaces the old path, so a failed start leaves the old path and progress as they were. path and
 * cells_ run in step, one cell for each point, which lets an error name the script line and column
 * behind a point. The physics step moves current forward along path, and a watch on the distance
 * left reports a point that stays out of reach.
 */
#include "gunner/movement.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "gunner/game_manager.h"
#include "platform/physics/terrain.h"

namespace gunner {

void Movement::declare(kb::Fields<Movement>& f) {
    f.add("cameraObj", &Movement::cameraObj).add("acceleration", &Movement::acceleration, kb::FieldRange::within(1e5));
    // World units a second: the body is steered toward it.
    f.add("terrainController", &Movement::terrainController).add("maxSpeed", &Movement::maxSpeed, kb::FieldRange::between(0, 1e3));
    // A limit of 0 would let watchProgress fail the level at the first step that brings no
    // progress.
    f.add("stuckSeconds", &Movement::stuckSeconds, kb::FieldRange::between(0.1, 60));
    f.method("StartLevel", &Movement::StartLevel);
}

void Movement::onStart() {
    body_ = kb::Ref<kb::RigidBody3D>(object().get<kb::RigidBody3D>());
    TerrainController* tc = terrainController.get();
    // Without a terrain controller there is nothing to wait for; StartLevel then returns without
    // doing anything.
    if (tc && !tc->setUp()) {
        waitingForTerrain_ = true;
        return;
    }
    StartLevel();
}

void Movement::onUpdate() {
    if (!waitingForTerrain_) return;
    TerrainController* tc = terrainController.get();
    if (tc && !tc->setUp()) return;
    // Cleared before the start, so the wait ends after one attempt even if that attempt fails.
    waitingForTerrain_ = false;
    StartLevel();
}

void Movement::StartLevel() {
    TerrainController* tc = terrainController.get();
    GameManager* gm = GameManager::Instance();
    if (!tc || !gm) return;
    try {
        // The floor comes first: readPath measures with the controller's bounds, and the wall
        // check reads the terrain's heights.
        tc->ResetLevel();
        std::vector<PathCell> cells;
        std::vector<kb::Vec3> read = readPath(gm->LevelInfo().FloatingScript(), &cells);
        checkPointsClearOfWalls(read, cells, gm->LevelInfo());
        path = std::move(read);
        cells_ = std::move(cells);
    } catch (const std::exception& e) {
        gm->LevelFailed(e);
        return;
    }
    // path[0] exists here, because readPath throws rather than return an empty path.
    object().setPosition(path[0]);
    current = 0;
    lastDistance = 0;
    // No index is -1, so the first call of watchProgress takes up the current point afresh.
    watched_ = -1;
    atEnd_ = false;
}

std::vector<kb::Vec3> Movement::ReadPath(std::vector<std::u16string> script) const { return readPath(std::move(script), nullptr); }

std::vector<kb::Vec3> Movement::readPath(std::vector<std::u16string> script, std::vector<PathCell>* cells) const {
    if (!terrainController) throw std::logic_error("Movement has no terrainController to lay the path out on");
    const TerrainController& tc = *terrainController.get();
    const int n = static_cast<int>(script.size());
    const float depthStep = tc.zSpan() / static_cast<float>(n);
    // Reversed, the section's last line gets the smallest z and its top line the largest.
    std::reverse(script.begin(), script.end());
    std::vector<kb::Vec3> points;
    std::vector<PathCell> from;  // the cell of each point of points
    for (int i = 0; i < n; ++i) {
        const std::u16string& line = script[static_cast<size_t>(i)];
        // Each line is spread over the full width by its own length: 5 characters over 50 units
        // give a step of 10, so column 0 lies at x = 2 and column 3 at x = 32.
        const float widthStep = tc.xSpan() / static_cast<float>(line.size());
        for (size_t j = 0; j < line.size(); ++j) {
            float h = tc.GetHeightForSymbol(line[j]);
            // A negative height marks a symbol that makes no point.
            if (h >= 0 && line[j] != u'#') {
                points.push_back({widthStep * 0.2f + widthStep * static_cast<float>(j), tc.posMaxY * 0.0625f * 0.3f + h * tc.posMaxY,
                                  depthStep * 0.3f + depthStep * static_cast<float>(i)});
                if (cells) from.push_back({n - 1 - i, static_cast<int>(j), line[j], false});
            }
        }
    }
    if (points.empty()) throw std::out_of_range("the [FLOATING] section has no path point");
    if (cells) cells->clear();

    // Nearest first: from each point on, the closest of those left (the
    // earliest read of equally close ones).
    std::vector<kb::Vec3> ordered;
    ordered.reserve(points.size() + 1);
    kb::Vec3 at = points.front();
    // Each pass takes only the next nearest point, so one that was passed over is visited later by
    // turning back. From (0, 0) in x and z, with (9, 0), (0, 5) and (0, 10) left, the order is (0,
    // 5), (0, 10), (9, 0).
    for (;;) {
        ordered.push_back(at);
        const auto taken = std::find(points.begin(), points.end(), at);
        if (cells) {
            // from must lose the same index as points, or later points would be matched with the
            // wrong cells.
            const auto cell = from.begin() + (taken - points.begin());
            cells->push_back(*cell);
            from.erase(cell);
        }
        points.erase(taken);
        if (points.empty()) break;
        kb::Vec3 candidate;
        float best = 0;
        for (const kb::Vec3& p : points) {
            kb::Vec3 d = p - at;
            float sq = kb::dot(d, d);
            // The candidate starts as the zero vector, which stands for none yet.
            if (candidate == kb::Vec3{} || sq < best) {
                candidate = p;
                best = sq;
            }
        }
        at = candidate;
    }
    kb::Vec3 last = ordered.back();
    if (last.z < tc.posMaxZ) {
        // Only z changes: with posMaxZ at 100, a last point at z = 93 is followed by one at z =
        // 99.
        ordered.push_back({last.x, last.y, tc.posMaxZ * 0.99f});
        if (cells) {
            cells->push_back(cells->back());
            cells->back().end = true;
        }
    }
    return ordered;
}

void Movement::onPhysicsStep() {
    GameManager* gm = GameManager::Instance();
    const int count = static_cast<int>(path.size());
    kb::RigidBody3D* rb = body_.get();
    if (rb && current >= 0 && current < count) {
        kb::Vec3 position = object().position();
        float distance = kb::distance(position, path[static_cast<size_t>(current)]);
        heading = kb::normalize(rb->velocity());
        // Within 2 units counts as arrival; at 0.4 units a step the body cannot jump across that
        // zone between two steps.
        if (distance < 2) {
            if (current < count - 1) {
                ++current;
            } else {
                // Runs again at each later step within reach of the last point, so ShowEndMenu can
                // be called repeatedly.
                current = count - 1;
                atEnd_ = true;
                if (gm) gm->ShowEndMenu();
            }
            heading = path[static_cast<size_t>(current)] - position;
            // Measured again for the new point, since watchProgress compares this distance with
            // that point's nearest.
            distance = kb::distance(position, path[static_cast<size_t>(current)]);
        } else if (lastDistance - distance < -0.25f) {
            heading = path[static_cast<size_t>(current)] - position;
        }
        // The share of the gap to the wanted velocity closed in this step: 0.04 at 0.02 seconds a
        // step, which leaves about 13% of the gap after a second.
        float t = std::min(1.f, 2 * kb::gameTime().fixedDeltaTime);
        if (atEnd_) {
            // The ride is over: the player settles on the last point instead of
            // circling it at full speed behind the end menu.
            const kb::Vec3 to = path[static_cast<size_t>(current)] - position;
            const float d = kb::distance(position, path[static_cast<size_t>(current)]);
            // The speed falls with the distance, 3 units a second at 2 units away, and the small
            // limit avoids dividing by almost zero.
            const kb::Vec3 settle = d > 1e-4f ? to * (std::min(maxSpeed, d * 1.5f) / d) : kb::Vec3{};
            rb->setVelocity(kb::Vec3::lerp(rb->velocity(), settle, std::min(1.f, 3 * t)));
        } else {
            rb->setVelocity(kb::Vec3::lerp(rb->velocity(), kb::normalize(heading) * maxSpeed, t));
        }
        lastDistance = std::min(lastDistance, distance);
        // While a menu shows, the stuck clock stands still but keeps its value.
        if (gm && !atEnd_ && !gm->IsMenuShowing()) watchProgress(distance, *gm);
    }
    if (gm) gm->setPlayerPosition(object().position());
}

namespace {

std::string vectorText(kb::Vec3 p) {
    char b[96];
    std::snprintf(b, sizeof b, "(%.1f, %.1f, %.1f)", static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z));
    return b;
}

}  // namespace

std::string Movement::describe(const PathCell& cell) {
    // Columns are stored from 0 and shown from 1.
    const std::string point = kb::cat("point '", utf8(cell.symbol), "' in column ", cell.column + 1);
    return cell.end ? "the path's end after its last " + point : "its " + point;
}

void Movement::checkPointsClearOfWalls(const std::vector<kb::Vec3>& points, const std::vector<PathCell>& cells,
                                       const LevelManager& info) const {
    const kb::Terrain* ground = terrainController ? terrainController->terrain : nullptr;
    if (!ground) return;
    // Only the points themselves are tested; a wall between two of them shows up later, through
    // watchProgress.
    for (size_t i = 0; i < points.size() && i < cells.size(); ++i) {
        const float floor = ground->worldHeightAt(points[i].x, points[i].z);
        if (floor <= points[i].y) continue;
        char heights[96];
        std::snprintf(heights, sizeof heights, "the floor there is %.1f high, the point %.1f", static_cast<double>(floor),
                      static_cast<double>(points[i].y));
        throw LevelScriptError(info.File(), info.FloatingLine(cells[i].line),
                               kb::cat("the path cannot be ridden: ", describe(cells[i]), " is inside a wall (", heights, ")"));
    }
}

void Movement::watchProgress(float distance, GameManager& gm) {
    // Riding on, the player comes closer to its point at every step (at the
    // top speed 0.4 units a step); a turn back to a point behind takes it away
    // for well under a second.
    if (current != watched_ || distance < nearest_ - 0.5f) {
        // Progress means more than half a unit nearer: after a nearest of 10, a distance of 9.6
        // lets the clock run on and 9.4 restarts it.
        watched_ = current;
        nearest_ = distance;
        stuckFor_ = 0;
        return;
    }
    stuckFor_ += kb::gameTime().fixedDeltaTime;
    if (stuckFor_ < stuckSeconds || static_cast<size_t>(current) >= cells_.size()) return;
    // Should the ride go on after the report, the next one needs another full stuckSeconds.
    stuckFor_ = 0;
    const PathCell& cell = cells_[static_cast<size_t>(current)];
    LevelManager& info = gm.LevelInfo();
    gm.LevelFailed(LevelScriptError(info.File(), info.FloatingLine(cell.line),
                                    kb::cat("the path cannot be ridden: the player stopped at ", vectorText(object().position()),
                                            " on its way to ", describe(cell))));
}

}  // namespace gunner
