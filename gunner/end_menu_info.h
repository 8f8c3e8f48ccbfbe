// The end menu's counts: the droids downed in this run of the level out of
// those there were to shoot in it (GameManager's count), and the level number
// out of the levels.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace gunner {

// On a label of the end menu. Its text, once the label's language has been
// chosen, is the pattern: "{0}" and "{1}" become the two numbers.
class EndMenuInfo : public kb::Component {
public:
    std::string what = "droids";  // "droids" or "level"
    static void declare(kb::Fields<EndMenuInfo>& f);

    // The menu opened: fill the label in again.
    void onEnable() override;
    void onUpdate() override;

private:
    std::string pattern_;
    bool fresh_ = false;
};

}  // namespace gunner
