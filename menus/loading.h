// The loading screen: one random slide, a bar filling once per physics step,
// and the chosen level six seconds later.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/widgets.h"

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

}  // namespace menus
