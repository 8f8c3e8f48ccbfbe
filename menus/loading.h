// The loading screen: one random slide, a bar filling once per physics step,
// and the chosen level six seconds later.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/ui/widgets.h"

namespace menus {

class LoadCOntroller : public kb::Component {
public:
    static std::string levelnumber;  // the scene to load, from the map opened last
    kb::Ref<kb::Slider> bar;
    int point = 0;                   // the bar's value at the next physics step
    int randomslide = 0;
    kb::ObjectRef s0, s1, s2, s3, s4, s5;

    static void declare(kb::Fields<LoadCOntroller>& f);
    void onStart() override;
    void onPhysicsStep() override;

private:
    kb::Routine countdown(int seconds);
};

// A loading tip that speaks of the controls in hand: on its label, after the
// label's MultylangChoose. A "touch" tip (the on-screen buttons) shows after
// a touch; a "buttons" tip shows otherwise, with "{input}" in its text put as
// the first key of its action (the keyboard or the mouse was used last) or
// the first pad button (a pad was). Decided once, when the tip first runs.
class InputTip : public kb::Component {
public:
    std::string device = "touch";  // "touch" or "buttons"
    std::string action;            // gas, brake, swap, ... ("buttons" tips)

    static void declare(kb::Fields<InputTip>& f);
    void onStart() override;
    // text with "{input}" put as input.
    static std::string filled(const std::string& text, const std::string& input);
};

}  // namespace menus
