/*
 * Builds the rebinding rows from a template, listens for the next key or pad button, edits the aim
 * settings and moves the selection as screens show and hide. The input's controls hold the
 * bindings; refresh copies them out to the row labels, so a change is made there first and drawn
 * after. Listen sets active and starts a capture, onUpdate polls for the result, assigns and
 * stores it, and stopListening ends both. FirstSelected works apart from the panel, with its own
 * helpers for finding a button that can take the selection.
 */
#include "menus/controls_panel.h"

#include <cstdio>

#include "menus/language.h"
#include "platform/input/controls.h"
#include "platform/core/log.h"
#include "platform/store/store.h"

namespace menus {

namespace {

// Keycaps as printed; letters in capitals.
const char* const kKeyLabels[] = {"Esc", "←", "→", "↑", "↓", "Space", "A", "D", "W", "S", "Enter", "Backspace",
                                  "B", "C", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "T",
                                  "U", "V", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                  "Tab", "L-Shift", "R-Shift", "R-Ctrl"};
// The tables are indexed by the enum's value. This catches a missing or extra label, but not two
// in the wrong order, so a new key's label must go at its enum position.
static_assert(sizeof kKeyLabels / sizeof kKeyLabels[0] == static_cast<size_t>(kb::Key::Count));

const char* const kPadLabels[] = {"A", "B", "X", "Y", "Back", "Start", "LB", "RB", "LS", "RS",
                                  "D-pad ↑", "D-pad ↓", "D-pad ←", "D-pad →",
                                  "LT", "RT", "Stick ←", "Stick →", "Stick ↑", "Stick ↓"};
static_assert(sizeof kPadLabels / sizeof kPadLabels[0] == static_cast<size_t>(kb::PadButton::Count));

template <class T>
std::string join(const std::vector<T>& items, std::string (*label)(T)) {
    if (items.empty()) return "—";
    std::string s;
    for (T x : items) {
        if (!s.empty()) s += ", ";
        s += label(x);
    }
    return s;
}

// MultylangChoose's texts, one per language.
constexpr std::string MultylangChoose::*kMultylangTexts[] = {
    &MultylangChoose::textRus, &MultylangChoose::textEng, &MultylangChoose::textJap,
    &MultylangChoose::textChi, &MultylangChoose::textKor, &MultylangChoose::textGer,
    &MultylangChoose::textIta, &MultylangChoose::textSpa, &MultylangChoose::textFra};

// Looks at direct children only and returns the first of that name; null for a null row or no
// match, which setLabel and refresh pass over quietly.
kb::Object* childNamed(kb::Object* rowObject, const char* child) {
    if (!rowObject) return nullptr;
    for (int i = 0; i < rowObject->childCount(); ++i)
        if (kb::Object* c = rowObject->child(i); c->name() == child) return c;
    return nullptr;
}

void setLabel(kb::Object* rowObject, const char* child, const std::string& text) {
    if (kb::Object* c = childNamed(rowObject, child))
        if (auto* t = c->get<kb::TextLabel>()) t->text = text;
}

}  // namespace

std::string keyLabel(kb::Key k) {
    // Key::Count, which a capture carries when a pad button was pressed, lies past the table and
    // gives an empty label.
    auto i = static_cast<size_t>(k);
    return i < static_cast<size_t>(kb::Key::Count) ? kKeyLabels[i] : "";
}

std::string padLabel(kb::PadButton b) {
    auto i = static_cast<size_t>(b);
    return i < static_cast<size_t>(kb::PadButton::Count) ? kPadLabels[i] : "";
}

std::string aimSensitivityText(float s) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", static_cast<double>(s));
    return b;
}

std::string keysLabel(const std::vector<kb::Key>& keys) { return join(keys, &keyLabel); }
std::string padsLabel(const std::vector<kb::PadButton>& pads) { return join(pads, &padLabel); }

void ControlsPanel::declare(kb::Fields<ControlsPanel>& f) {
    f.add("row", &ControlsPanel::row).add("rowStep", &ControlsPanel::rowStep).add("labels", &ControlsPanel::labels);
    f.add("listening", &ControlsPanel::listening);
    f.add("menu", &ControlsPanel::menu).add("opener", &ControlsPanel::opener);
    f.add("aimsensitivity", &ControlsPanel::aimsensitivity).add("aiminvert", &ControlsPanel::aiminvert);
    f.method("Open", &ControlsPanel::Open).method("Close", &ControlsPanel::Close);
    f.method("Listen", &ControlsPanel::Listen).method("Reset", &ControlsPanel::Reset);
    f.method("AimSlower", &ControlsPanel::AimSlower).method("AimFaster", &ControlsPanel::AimFaster);
    f.method("AimInvert", &ControlsPanel::AimInvert);
}

// The rows are made here so that they exist when onStart first fills in their texts. Without a
// template there are no rows, and the rest of the panel copes with an empty list.
void ControlsPanel::onCreate() {
    kb::Object* tpl = row.get();
    if (!tpl) return;
    tpl->setShown(false);
    const kb::Controls& c = kb::engine().input().controls();
    const kb::Vec3 first = tpl->localPosition();
    int i = 0;
    for (kb::ActionId a : c.settable()) {
        const std::string& name = c.name(a);
        kb::Object* r = kb::engine().instantiate(*tpl, tpl->parent());
        r->setName(name);
        // Rows go down from the template's place: with rowStep 54 the third sits 108 below the
        // first.
        r->setLocalPosition(first + kb::Vec3{0, -rowStep * static_cast<float>(i++), 0});
        r->setShown(true);
        // Its click listens for its action.
        if (auto* b = r->get<kb::UIButton>())
            for (kb::Binding& bind : b->onClick)
                if (bind.component && bind.method == bind.component->type().methodIndex("Listen")) bind.arg = name;
        // Its name in every language, as the scene's label for the action has it.
        if (kb::Object* n = childNamed(r, "Name"))
            if (auto* m = n->get<MultylangChoose>()) {
                // Stays null when the scene has no label for the action or the label lacks its
                // texts; every language then gets the action's own name.
                const MultylangChoose* from = nullptr;
                if (kb::Object* l = childNamed(labels.get(), name.c_str())) from = l->get<MultylangChoose>();
                for (std::string MultylangChoose::*t : kMultylangTexts) m->*t = from ? from->*t : name;
                // English stands in until MultylangChoose::onStart writes the text of the stored
                // language.
                if (auto* label = n->get<kb::TextLabel>()) label->text = m->textEng;
            }
        // The reference is kept beside its action, so a row is found by action and not by its name
        // or place.
        rows_.push_back({a, kb::ObjectRef(r)});
    }
}

kb::Object* ControlsPanel::rowOf(kb::ActionId a) const {
    for (const Row& r : rows_)
        if (r.action == a) return r.object.get();
    return nullptr;
}

// Redraws the whole panel from the current state instead of patching one row, because a swap
// changes two rows and listening changes the marker too. Callers must update the bindings, the aim
// or active before calling it.
void ControlsPanel::refresh() {
    const kb::Controls& c = kb::engine().input().controls();
    for (const Row& r : rows_) {
        const bool waiting = active == r.action;
        setLabel(r.object.get(), "Keys", waiting ? "…" : keysLabel(c.binding(r.action).keys));
        setLabel(r.object.get(), "Pad", waiting ? "…" : padsLabel(c.binding(r.action).pads));
    }
    if (kb::Object* l = listening.get()) l->setShown(active != kb::kNoAction);
    const kb::AimSettings aim = kb::currentAim(kb::engine().input());
    setLabel(aimsensitivity.get(), "Value", aimSensitivityText(aim.sensitivity));
    if (kb::Object* on = childNamed(aiminvert.get(), "On")) on->setShown(aim.invertY);
    if (kb::Object* off = childNamed(aiminvert.get(), "Off")) off->setShown(!aim.invertY);
}

// The three aim buttons end here. Listening is ended first, so a key pressed after the click is
// not taken for a row; that call redraws with the old aim, hence the second refresh after saving.
void ControlsPanel::setAim(const kb::AimSettings& aim) {
    stopListening();
    kb::saveAim(kb::engine().input(), kb::engine().store(), aim);
    kb::logInfo("controls: aim sensitivity=" + aimSensitivityText(aim.sensitivity) + " inverted=" + (aim.invertY ? "yes" : "no"));
    refresh();
}

void ControlsPanel::AimSlower() {
    kb::AimSettings aim = kb::currentAim(kb::engine().input());
    aim.sensitivity = kb::stepAimSensitivity(aim.sensitivity, -1);
    setAim(aim);
}

void ControlsPanel::AimFaster() {
    kb::AimSettings aim = kb::currentAim(kb::engine().input());
    aim.sensitivity = kb::stepAimSensitivity(aim.sensitivity, 1);
    setAim(aim);
}

void ControlsPanel::AimInvert() {
    kb::AimSettings aim = kb::currentAim(kb::engine().input());
    aim.invertY = !aim.invertY;
    setAim(aim);
}

void ControlsPanel::onStart() { refresh(); }

void ControlsPanel::Open() {
    object().setShown(true);
    if (kb::Object* m = menu.get()) m->setShown(false);
    // Drops any listening left over, and through its refresh brings the texts up to date.
    stopListening();
    if (!rows_.empty())
        if (kb::Object* first = rows_.front().object.get()) kb::engine().eventSystem().setSelected(first);
}

void ControlsPanel::Close() {
    stopListening();
    object().setShown(false);
    if (kb::Object* m = menu.get()) m->setShown(true);
    // Selected last, so the opener wins over any selection made while the panel hid or the menu
    // showed.
    if (kb::Object* o = opener.get()) kb::engine().eventSystem().setSelected(o);
}

// Starts listening for the named action. Calling it while another row listens just moves active to
// the new one, and the refresh puts the old row's keys back.
void ControlsPanel::Listen(const std::string& action) {
    const kb::ActionId a = kb::engine().input().controls().find(action);
    // The name arrives as text from a button's binding, so it is checked; a bad one is logged and
    // leaves the current listening as it was.
    if (!kb::engine().input().controls().isSettable(a)) {
        kb::logError("controls: '" + action + "' is not a control the player can set");
        return;
    }
    active = a;
    kb::engine().input().startCapture();
    // The row picked by the pointer is where the keyboard and the pad go on from.
    if (kb::Object* r = rowOf(a)) kb::engine().eventSystem().setSelected(r);
    refresh();
}

// Clears active and the capture together, since onUpdate takes a captured key only while active is
// set. It also serves as a redraw when nothing was listening.
void ControlsPanel::stopListening() {
    active = kb::kNoAction;
    kb::engine().input().stopCapture();
    refresh();
}

void ControlsPanel::Reset() {
    resetControls(kb::engine().input().controls(), kb::engine().store());
    // The aim is saved apart from the key bindings, so it needs its own reset, to a default
    // AimSettings.
    kb::saveAim(kb::engine().input(), kb::engine().store(), kb::AimSettings{});
    kb::logInfo("controls: back to the defaults");
    stopListening();
}

void ControlsPanel::onUpdate() {
    kb::Input& in = kb::engine().input();
    // The back key is tested only while no row listens; otherwise the Escape that cancels
    // listening would close the panel as well.
    if (active == kb::kNoAction) {
        // The back key closes the panel, as it closes any screen over the home screen.
        if (in.backPressed()) Close();
        return;
    }
    kb::Input::Captured got;
    // Nothing pressed yet: the row goes on listening, with no time limit.
    if (!in.takeCaptured(got)) return;
    const kb::ActionId a = active;
    // Escape is the way out of listening, and stays the back key.
    if (got.key == kb::Key::Escape) {
        stopListening();
        return;
    }
    kb::Controls& c = in.controls();
    // A key of Key::Count means the capture holds a pad button. The result is the action that had
    // the key or button before, or kNoAction.
    const kb::ActionId other = got.key != kb::Key::Count ? c.assignKey(a, got.key) : c.assignPad(a, got.pad);
    kb::Store& store = kb::engine().store();
    saveControls(c, store, a);
    // The swap changed this action as well; with only the first one stored, its new binding would
    // not be kept.
    if (other != kb::kNoAction) saveControls(c, store, other);
    for (kb::ActionId changed : {a, other}) {
        if (changed == kb::kNoAction) continue;
        const kb::ActionBinding& b = c.binding(changed);
        kb::logInfo("controls: " + c.name(changed) + " keys=" + kb::keyList(b.keys) +
                    " pad=" + kb::padList(b.pads));
    }
    stopListening();
}

void FirstSelected::declare(kb::Fields<FirstSelected>& f) { f.add("target", &FirstSelected::target); }

namespace {

// Climbs the parents from o, and root counts as within itself. A null o gives false, so having no
// selection counts as being outside.
bool within(const kb::Object* o, const kb::Object& root) {
    for (; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

// A button that can take the selection as its screen shows: interactable, and
// shown once root is (the engine tells the components of a showing tree in
// turn, so the flags of what lies below root may not be up to date yet).
bool usable(const kb::Object& o, const kb::Object& root) {
    auto* b = o.get<kb::UIButton>();
    if (!b || !b->enabled() || !b->interactable) return false;
    if (!within(&o, root)) return o.shown();
    // Stops below root, whose own flag is not read here. One hidden object on the way up is enough
    // to rule the button out.
    for (const kb::Object* p = &o; p != &root; p = p->parent())
        if (!p->shownSelf()) return false;
    return true;
}

// The first usable button of o's tree, in drawing order.
kb::Object* firstButton(kb::Object& o, const kb::Object& root) {
    // A hidden object rules out its whole subtree. The search goes depth first and tries a parent
    // before its children.
    if (!o.shownSelf()) return nullptr;
    if (usable(o, root)) return &o;
    for (int i = 0; i < o.childCount(); ++i)
        if (kb::Object* f = firstButton(*o.child(i), root)) return f;
    return nullptr;
}

}  // namespace

void FirstSelected::onEnable() {
    kb::EventSystem& events = kb::engine().eventSystem();
    kb::Object* now = events.selected();
    if (within(now, object())) return;
    // Remembered before the selection moves; an empty reference when nothing was selected.
    before_ = kb::ObjectRef(now);
    kb::Object* t = target.get();
    // A target out of use this time (hidden, or not interactable) gives way to the first that is.
    if (!t || !usable(*t, object())) t = firstButton(object(), object());
    // With no usable button the selection stays where it was.
    if (t) events.setSelected(t);
}

void FirstSelected::onDisable() {
    kb::EventSystem& events = kb::engine().eventSystem();
    // If the selection has moved elsewhere in the meantime, it is left alone.
    if (!within(events.selected(), object())) return;
    events.setSelected(before_.get());
    before_ = kb::ObjectRef();
}

}  // namespace menus
