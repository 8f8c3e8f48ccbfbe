// A label showing one level's best time, or "not passed" in the player's language.
#pragma once

#include <string>

#include "platform/core/engine.h"

namespace results {

class MainResult : public kb::Component {
public:
    std::string levelname;  // the level's scene name
    std::string key;
    int minutes = 0;
    float seconds = 0;
    float record = 0;
    std::string language;

    static void declare(kb::Fields<MainResult>& f);
    void onStart() override;
};

// The not-passed text of a language code, or null for a code with none.
const char* notPassedText(const std::string& language);

}  // namespace results
