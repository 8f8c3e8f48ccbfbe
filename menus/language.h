// The nine interface languages: the buttons that choose one, the labels that
// show their text in it, and the panel that holds the buttons.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace menus {

// The nine languages' codes, in the order of the game's text tables.
inline constexpr const char* kLanguageCodes[9] = {"Rus", "Eng", "Jap", "Chi", "Kor", "Ger", "Ita", "Spa", "Fra"};
// Tells the engine the game's languages, English the one any other code
// stands for, and that the player's choice is kept under "Language" (for the
// engine's own screens). Safe to call more than once.
void declareLanguages();

// The language buttons: each stores its code and reloads the home scene at once.
class Multyland : public kb::Component {
public:
    static void declare(kb::Fields<Multyland>& f);
    void language_RUS();
    void language_Eng();
    void language_Japan();
    void language_China();
    void language_Korea();
    void language_German();
    void language_Italy();
    void language_Spanish();
    void language_Fra();

private:
    void choose(const char* code);
};

// A localized label: shows, when it first runs, its text for the stored language.
class MultylangChoose : public kb::Component {
public:
    std::string language;
    kb::Ref<kb::TextLabel> text;
    std::string textRus, textEng, textJap, textChi, textKor, textGer, textIta, textSpa, textFra;

    static void declare(kb::Fields<MultylangChoose>& f);
    void onStart() override;
    // The text for a language code (English for the empty or an unknown code).
    const std::string& pick(const std::string& code) const;
};

// Shows and hides the language panel; opening it selects the button of the
// language in use, for the keyboard and a pad.
class langsystem : public kb::Component {
public:
    kb::ObjectRef Lang;
    static void declare(kb::Fields<langsystem>& f);
    void LangChoose();
    void LangChooseClose();
};

}  // namespace menus
