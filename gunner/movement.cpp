#include "gunner/movement.h"

#include <algorithm>
#include <stdexcept>

#include "gunner/game_manager.h"

namespace gunner {

void Movement::declare(kb::Fields<Movement>& f) {
    f.add("cameraObj", &Movement::cameraObj).add("acceleration", &Movement::acceleration, kb::FieldRange::within(1e5));
    // World units a second: the body is steered toward it.
    f.add("terrainController", &Movement::terrainController).add("maxSpeed", &Movement::maxSpeed, kb::FieldRange::between(0, 1e3));
    f.method("StartLevel", &Movement::StartLevel);
}

void Movement::onStart() {
    body_ = kb::Ref<kb::RigidBody3D>(object().get<kb::RigidBody3D>());
    TerrainController* tc = terrainController.get();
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
    waitingForTerrain_ = false;
    StartLevel();
}

void Movement::StartLevel() {
    TerrainController* tc = terrainController.get();
    GameManager* gm = GameManager::Instance();
    if (!tc || !gm) return;
    try {
        tc->ResetLevel();
        std::vector<kb::Vec3> read = ReadPath(gm->LevelInfo().FloatingScript());
        path = std::move(read);
    } catch (const std::exception& e) {
        gm->LevelFailed(e);
        return;
    }
    object().setPosition(path[0]);
    current = 0;
    lastDistance = 0;
}

std::vector<kb::Vec3> Movement::ReadPath(std::vector<std::u16string> script) const {
    if (!terrainController) throw std::logic_error("Movement has no terrainController to lay the path out on");
    const TerrainController& tc = *terrainController.get();
    const int n = static_cast<int>(script.size());
    const float depthStep = tc.zSpan() / static_cast<float>(n);
    std::reverse(script.begin(), script.end());
    std::vector<kb::Vec3> points;
    for (int i = 0; i < n; ++i) {
        const std::u16string& line = script[static_cast<size_t>(i)];
        const float widthStep = tc.xSpan() / static_cast<float>(line.size());
        for (size_t j = 0; j < line.size(); ++j) {
            float h = tc.GetHeightForSymbol(line[j]);
            if (h >= 0 && line[j] != u'#')
                points.push_back({widthStep * 0.2f + widthStep * static_cast<float>(j), tc.posMaxY * 0.0625f * 0.3f + h * tc.posMaxY,
                                  depthStep * 0.3f + depthStep * static_cast<float>(i)});
        }
    }
    if (points.empty()) throw std::out_of_range("the [FLOATING] section has no path point");

    // Nearest first: from each point on, the closest of those left (the
    // earliest read of equally close ones).
    std::vector<kb::Vec3> ordered;
    ordered.reserve(points.size() + 1);
    kb::Vec3 at = points.front();
    for (;;) {
        ordered.push_back(at);
        points.erase(std::find(points.begin(), points.end(), at));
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
    if (last.z < tc.posMaxZ) ordered.push_back({last.x, last.y, tc.posMaxZ * 0.99f});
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
        if (distance < 2) {
            if (current < count - 1) {
                ++current;
            } else {
                current = count - 1;
                if (gm) gm->ShowEndMenu();
            }
            heading = path[static_cast<size_t>(current)] - position;
            distance = kb::distance(position, path[static_cast<size_t>(current)]);
        } else if (lastDistance - distance < -0.25f) {
            heading = path[static_cast<size_t>(current)] - position;
        }
        float t = std::min(1.f, 2 * kb::gameTime().fixedDeltaTime);
        rb->setVelocity(kb::Vec3::lerp(rb->velocity(), kb::normalize(heading) * maxSpeed, t));
        lastDistance = std::min(lastDistance, distance);
    }
    if (gm) gm->setPlayerPosition(object().position());
}

}  // namespace gunner
