// The scene fade: a full-screen overlay that starts opaque and fades out; the
// screen buttons hold it while they wait to change scenes.
#pragma once

#include "platform/core/engine.h"

namespace menus {

class Fading : public kb::Component {
public:
    kb::Color fadeOutTexture{0, 0, 0, 1};  // what covers the screen (a plain colour here)
    float alpha = 1;   // opacity, 0 to 1
    int fadeDir = -1;  // -1 toward transparent, 1 toward opaque, 0 holds

    static void declare(kb::Fields<Fading>& f);
    // Sets the direction and answers the seconds a caller should wait (the fade speed).
    float BeginFade(int direction);
    void onEnable() override;
    void onGui() override;
    // The overlay's opacity, alpha.
    std::optional<float> opacity() const override { return alpha; }

private:
    float fadeSpeed = 0.8f;
    int drawDepth = -1000;
};

}  // namespace menus
