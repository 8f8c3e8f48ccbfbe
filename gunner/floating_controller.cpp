/*
 * Turns the level's floating script into copies of templates, one per character, spread over the
 * terrain's spans. ResetLevel takes its own copy of the script, removes the earlier objects and
 * hands the copy to BuildObjects, which reverses it in place so that the bottom line lies at the
 * lowest z. Coins also read the floor section, for their height.
 */
#include "gunner/floating_controller.h"

#include <algorithm>

namespace gunner {

void FloatingController::declare(kb::Fields<FloatingController>& f) {
    f.add("block", &FloatingController::block).add("doorbell", &FloatingController::doorbell).add("coin", &FloatingController::coin);
}

void FloatingController::ResetLevel() {
    std::vector<std::u16string> script = LevelInfo().FloatingScript();
    destroyAll(mObjects);
    BuildObjects(script);
}

void FloatingController::BuildObjects(std::vector<std::u16string>& script) {
    const int n = static_cast<int>(script.size());
    if (n == 0) return;
    std::reverse(script.begin(), script.end());
    const float zS = zSpan() / static_cast<float>(n);
    const float yS = ySpan() / 10;
    // Records a copy for the next ResetLevel to remove; a null one passes through unrecorded.
    auto keep = [this](kb::Object* o) {
        if (o) mObjects.emplace_back(o);
        return o;
    };
    for (int i = 0; i < n; ++i) {
        const std::u16string& line = script[static_cast<size_t>(i)];
        const int l = static_cast<int>(line.size());
        // Worked out per line, so lines may differ in length. An empty line divides by zero, but
        // its cell loop does not run and the result goes unused.
        const float xS = xSpan() / static_cast<float>(l);
        const float zi = static_cast<float>(i);
        for (int j = 0; j < l; ++j) {
            const char16_t ch = line[static_cast<size_t>(j)];
            const float xj = static_cast<float>(j);
            // A quarter into the cell in x, half in z: with cells 10 wide, column 3 gives x 32.5.
            const kb::Vec3 base{xS * 0.25f + xS * xj, yS * ObjectHeight, zS * 0.5f + zS * zi};
            switch (ch) {
                case u'B':
                    kb::logInfo("Building " + (block ? block->name() : std::string()));
                    if (kb::Object* o = keep(copyTemplate(block, base, kb::Quat::identity())))
                        o->setLocalScale({xS, posMaxY * 0.0625f, zS});
                    break;
                case u'S':
                    if (kb::Object* o = keep(copyTemplate(block, {base.x, base.y + (16 - ObjectHeight) / 2.1f, zS * 0.025f + zS * zi},
                                                          kb::Quat::identity())))
                        o->setLocalScale({xS * 1.25f, (16 - ObjectHeight) * 0.5f * posMaxY * 0.0625f, zS * 0.9f});
                    break;
                case u'R': {
                    // The floor line as far from the top of its section as this line is from the top of its own.
                    float f = static_cast<float>(LevelInfo().GetFloorHeight(n - 1 - i, j));
                    // The two quarters put the coin at the middle of the cell in x; a floor height
                    // of 3 puts it at 3.5 tenths of the Y span.
                    if (coin) keep(copyTemplate(coin, {xS * 0.25f + base.x, yS * 0.5f + yS * f, zS * 0.25f + zS * zi}, coin->localRotation()));
                    break;
                }
                case u'T':
                    if (doorbell) keep(copyTemplate(doorbell, base, doorbell->localRotation()));
                    break;
                case u'-': break;
                default: kb::logInfo("Don't know whata " + utf8(ch) + " represents!");
            }
        }
    }
}

}  // namespace gunner
