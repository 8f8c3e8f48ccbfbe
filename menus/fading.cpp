/*
 * Moves a screen overlay's opacity in the chosen direction and draws it; enabling starts it toward
 * transparent.
 */
#include "menus/fading.h"

#include "platform/render/render.h"

namespace menus {

void Fading::declare(kb::Fields<Fading>& f) {
    f.add("fadeOutTexture", &Fading::fadeOutTexture).add("alpha", &Fading::alpha).add("fadeDir", &Fading::fadeDir);
}

float Fading::BeginFade(int direction) {
    fadeDir = direction;
    return fadeSpeed;
}

void Fading::onEnable() { fadeDir = -1; }

void Fading::onGui() {
    // At 0.8 per second a full fade takes 1.25 s.
    alpha = kb::clamp(alpha + static_cast<float>(fadeDir) * fadeSpeed * kb::gameTime().deltaTime, 0.f, 1.f);
    kb::Color c = fadeOutTexture;
    c.a = alpha;
    kb::drawOverlay(c, drawDepth);
}

}  // namespace menus
