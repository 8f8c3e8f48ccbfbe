/*
 * Stores the player's language and puts the matching text on labels. A language button writes its
 * code to the store and loads the home scene; each MultylangChoose then reads the code as it
 * starts and fills the label on its object. The langsystem part opens and closes the list of
 * languages. The codes link it all: they are the stored value, the cases in pick and the names of
 * the buttons.
 */
#include "menus/language.h"

#include <iterator>
#include <vector>

#include "platform/store/store.h"
#include "platform/core/texts.h"

namespace menus {

void declareLanguages() {
    // "Language" is the store key that choose writes and the labels read.
    kb::setLanguages(std::vector<std::string>(std::begin(kLanguageCodes), std::end(kLanguageCodes)), "Eng", "Language");
}

void Multyland::declare(kb::Fields<Multyland>& f) {
    f.method("language_RUS", &Multyland::language_RUS).method("language_Eng", &Multyland::language_Eng);
    f.method("language_Japan", &Multyland::language_Japan).method("language_China", &Multyland::language_China);
    f.method("language_Korea", &Multyland::language_Korea).method("language_German", &Multyland::language_German);
    f.method("language_Italy", &Multyland::language_Italy).method("language_Spanish", &Multyland::language_Spanish);
    f.method("language_Fra", &Multyland::language_Fra);
}

// The code is stored before the scene loads, because labels read it only in onStart; text already
// on screen changes through the reload.
void Multyland::choose(const char* code) {
    kb::engine().store().setString("Language", code);
    kb::engine().loadScene("Home");
}

void Multyland::language_RUS() { choose("Rus"); }
void Multyland::language_Eng() { choose("Eng"); }
void Multyland::language_Japan() { choose("Jap"); }
void Multyland::language_China() { choose("Chi"); }
void Multyland::language_Korea() { choose("Kor"); }
void Multyland::language_German() { choose("Ger"); }
void Multyland::language_Italy() { choose("Ita"); }
void Multyland::language_Spanish() { choose("Spa"); }
void Multyland::language_Fra() { choose("Fra"); }

void MultylangChoose::declare(kb::Fields<MultylangChoose>& f) {
    f.add("language", &MultylangChoose::language).add("textRus", &MultylangChoose::textRus);
    f.add("textEng", &MultylangChoose::textEng).add("textJap", &MultylangChoose::textJap);
    f.add("textChi", &MultylangChoose::textChi).add("textKor", &MultylangChoose::textKor);
    f.add("textGer", &MultylangChoose::textGer).add("textIta", &MultylangChoose::textIta);
    f.add("textSpa", &MultylangChoose::textSpa).add("textFra", &MultylangChoose::textFra);
}

// No stored choice and an unknown code both give English. A known code whose text is empty gives
// that empty text, without falling back. The reference points into this component, so it must not
// outlive it.
const std::string& MultylangChoose::pick(const std::string& code) const {
    if (code.empty() || code == "Eng") return textEng;
    if (code == "Rus") return textRus;
    if (code == "Jap") return textJap;
    if (code == "Kor") return textKor;
    if (code == "Chi") return textChi;
    if (code == "Ger") return textGer;
    if (code == "Ita") return textIta;
    if (code == "Spa") return textSpa;
    if (code == "Fra") return textFra;
    return textEng;
}

void MultylangChoose::onStart() {
    text = kb::Ref<kb::TextLabel>(object().get<kb::TextLabel>());
    language = kb::engine().store().getString("Language");
    // Without a TextLabel on the object, the language is still noted but nothing is shown.
    if (auto* label = text.get()) label->text = pick(language);
}

void langsystem::declare(kb::Fields<langsystem>& f) {
    f.add("Lang", &langsystem::Lang);
    f.method("LangChoose", &langsystem::LangChoose).method("LangChooseClose", &langsystem::LangChooseClose);
}

void langsystem::LangChoose() {
    if (!Lang) return;
    Lang->setShown(true);
    // The keyboard and a pad start from the language in use (its button is named by its code).
    const std::string code = kb::engine().store().getString("Language");
    // An empty or unknown code matches nothing, and the selection stays as it was.
    for (const char* c : {"Rus", "Eng", "Jap", "Chi", "Kor", "Ger", "Ita", "Spa", "Fra"})
        if (code == c)
            if (kb::Object* button = Lang->find(c); button && button->shown() && button->get<kb::UIButton>())
                kb::engine().eventSystem().setSelected(button);
}

void langsystem::LangChooseClose() {
    if (Lang) Lang->setShown(false);
}

}  // namespace menus
