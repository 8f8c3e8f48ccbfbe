/*
 * Shows a random slide and a moving bar, then loads the level whose map was opened last.
 * LoadCOntroller copies that name in onStart and its routine loads the scene after six waits of
 * one second; the bar is driven by physics steps and has no say in when the load happens. InputTip
 * decides once whether its tip suits the device used last, and a buttons tip then gets the bound
 * key or pad button written into its text.
 */
#include "menus/loading.h"

#include "menus/controls_panel.h"
#include "menus/level_menu.h"
#include "platform/core/app.h"
#include "platform/core/log.h"
#include "platform/ui/ui.h"

namespace menus {

std::string LoadCOntroller::levelnumber;

void LoadCOntroller::declare(kb::Fields<LoadCOntroller>& f) {
    f.add("bar", &LoadCOntroller::bar).add("point", &LoadCOntroller::point).add("randomslide", &LoadCOntroller::randomslide);
    f.add("s0", &LoadCOntroller::s0).add("s1", &LoadCOntroller::s1).add("s2", &LoadCOntroller::s2);
    f.add("s3", &LoadCOntroller::s3).add("s4", &LoadCOntroller::s4).add("s5", &LoadCOntroller::s5);
}

void LoadCOntroller::onStart() {
    levelnumber = LevelOpenMap::level;
    // The result is used unchecked as an index into six slides, so it has to stay within 0 to 5.
    randomslide = kb::randomRange(0, 6);
    kb::ObjectRef* slides[] = {&s0, &s1, &s2, &s3, &s4, &s5};
    if (*slides[randomslide]) (*slides[randomslide])->setShown(true);
    if (levelnumber.empty()) {
        // Reached without choosing a level (no map opened in this run): back to the choice.
        kb::logInfo("loading screen: no level chosen yet, back to the level menu");
        // Returning here keeps the countdown from starting, which would otherwise end by loading a
        // scene with an empty name.
        kb::engine().loadScene("levelmenu");
        return;
    }
    startRoutine(countdown(6));
}

kb::Routine LoadCOntroller::countdown(int seconds) {
    int count = seconds;
    while (count > 0) {
        co_await kb::wait(1);
        --count;
    }
    kb::engine().loadScene(levelnumber);
}

void LoadCOntroller::onPhysicsStep() {
    // The value is set before the count goes up, so the first step gives 0 and the second 1.
    if (auto* b = bar.get()) b->setValue(static_cast<float>(point));
    ++point;
}

void InputTip::declare(kb::Fields<InputTip>& f) { f.add("device", &InputTip::device).add("action", &InputTip::action); }

std::string InputTip::filled(const std::string& text, const std::string& input) {
    static constexpr std::string_view kMark = "{input}";
    std::string out = text;
    // The search goes on behind the inserted text, so an input that itself contains the mark
    // cannot loop forever. "Press {input}" with "W" is matched at 6, becomes "Press W", and the
    // search resumes at 7.
    for (size_t at = out.find(kMark); at != std::string::npos; at = out.find(kMark, at + input.size()))
        out.replace(at, kMark.size(), input);
    return out;
}

void InputTip::onStart() {
    if (device != "touch" && device != "buttons") {
        kb::logError("loading tip " + object().path() + ": device '" + device + "' is neither touch nor buttons");
        return;
    }
    const kb::Input& in = kb::engine().input();
    const bool touch = in.lastDevice() == kb::InputDevice::Touch;
    // True when both sides agree: for a "buttons" tip after a pad, false == false shows it.
    const bool mine = (device == "touch") == touch;
    object().setShown(mine);
    if (!mine || device == "touch") return;
    const kb::ActionId a = in.controls().find(action);
    if (a == kb::kNoAction) {
        kb::logError("loading tip " + object().path() + ": '" + action + "' is not an action");
        return;
    }
    const kb::ActionBinding& b = in.controls().binding(a);
    std::string input;
    if (in.lastDevice() == kb::InputDevice::Pad) input = b.pads.empty() ? "—" : padLabel(b.pads.front());
    else input = b.keys.empty() ? "—" : keyLabel(b.keys.front());
    // Works on the text the label holds now, so the language must have been put in before; a later
    // change of text would bring the mark back.
    if (auto* label = object().get<kb::TextLabel>()) label->text = filled(label->text, input);
}

}  // namespace menus
