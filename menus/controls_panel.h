// The controls panel of the home screen: one row per action the player can
// set, as the game declares them (ride/controls.h: gas, brake, swap, lean
// left, lean right, back), each showing its name, keys and pad buttons; the
// rows are copies of a template row, named after their action, and their
// names the localized labels the scene keeps for each action (a label of that
// name under labels; an action without one shows its own name). Picking a row
// (click, Enter, or A on a pad) listens: the
// next key sets the row's keys, the next pad button its pad buttons. Escape
// stops listening and keeps what was set. A key or button that another action
// had moves over, and that action takes the row's old one: the two swap.
// Every change is stored at once; Reset brings back the game's own controls.
// Below the rows, the Gunner mode's aim: its sensitivity (slower and faster
// buttons around the value) and whether up and down are turned over.
#pragma once

#include <string>

#include "platform/input/controls.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace menus {

// How a key or a pad button is shown on the panel ("Up", "W", "Space", "RT", "A").
std::string keyLabel(kb::Key k);
std::string padLabel(kb::PadButton b);
// A list of them, ", " between; "—" for none.
std::string keysLabel(const std::vector<kb::Key>& keys);
std::string padsLabel(const std::vector<kb::PadButton>& pads);
// An aim sensitivity as the panel shows it: "1.00".
std::string aimSensitivityText(float s);

class ControlsPanel : public kb::Component {
public:
    // The template of a row (kept hidden): a button with labels "Name" (with a
    // MultylangChoose), "Keys" and "Pad". The first row sits where it does, each
    // next one rowStep lower.
    kb::ObjectRef row;
    float rowStep = 54;
    kb::ObjectRef labels;     // the actions' names: a localized label named after each action
    kb::ObjectRef listening;  // shown while a row listens
    kb::ObjectRef menu;       // the screen under the panel, hidden while it is open
    kb::ObjectRef opener;     // selected again when the panel closes
    kb::ObjectRef aimsensitivity;  // the sensitivity's row, with its label "Value"
    kb::ObjectRef aiminvert;       // the invert row, with its labels "On" and "Off" (one shown)
    kb::ActionId active = kb::kNoAction;  // the action listening, or none

    static void declare(kb::Fields<ControlsPanel>& f);
    // Makes the rows, one per action the player sets, in the game's order.
    void onCreate() override;
    void onStart() override;
    void onUpdate() override;
    // Bound to the buttons: the home screen's Controls, each row, Reset and Close.
    void Open();
    void Close();
    void Listen(const std::string& action);
    void Reset();
    // The aim: a step slower or faster, and up and down turned over (or back).
    void AimSlower();
    void AimFaster();
    void AimInvert();

private:
    void stopListening();
    void refresh();
    void setAim(const kb::AimSettings& aim);
    kb::Object* rowOf(kb::ActionId a) const;

public:
    // The rows made, with their actions, in order.
    struct Row {
        kb::ActionId action;
        kb::ObjectRef object;
    };
    const std::vector<Row>& rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};

// A screen's first selection, so the keyboard and a pad have a button to
// begin from (arrows and the D-pad move on from it, Enter and A press it).
// When its object shows (a screen starting, a panel opening), it selects its
// target, or the first button of the object it can, unless the selection
// already lies on the object; when the object hides with the selection on it,
// the selection goes back to what was selected before it showed (nothing,
// in a ride resumed).
class FirstSelected : public kb::Component {
public:
    kb::ObjectRef target;
    static void declare(kb::Fields<FirstSelected>& f);
    void onEnable() override;
    void onDisable() override;

private:
    kb::ObjectRef before_;  // the selection when the object showed
};

}  // namespace menus
