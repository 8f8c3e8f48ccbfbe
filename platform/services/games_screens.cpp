/*
 * Builds two modal sign-in dialogs in code, one for a profile name alone and one for an account
 * name with a password. askForSignIn() and askForAccount() create an on-top root with a dialog
 * component, a panel, text fields and buttons, then return; the answer comes later through the
 * outcome callbacks. A button reaches its dialog through a method looked up by name, and that
 * method ends in finish(), which closes the dialog and calls the waiting callbacks. If the dialog
 * is already open, a further request just adds its callback to that dialog's list. Cancelling
 * answers with an empty optional.
 */
#include "platform/services/games_screens.h"

#include <iterator>

#include "platform/core/engine.h"
#include "platform/services/service_overlay.h"
#include "platform/core/texts.h"
#include "platform/ui/ui.h"

namespace kb {

namespace {

// The game's text of each GamesText, by id (platform/core/texts.h).
constexpr const char* kTextIds[] = {"sign_in", "profile_name", "type_your_name", "stays_here",
                                    "cancel",  "locked",       "unlocked_on",    "no_connection",
                                    "account_name", "password", "type_password", "create_account", "on_server",
                                    "bad_login", "name_taken", "bad_name", "bad_password", "server_down",
                                    "race_hint"};
// Catches a missing or extra id, but not two in the wrong order: gamesText() uses the enum value
// as the index, so both lists must keep the same order.
static_assert(std::size(kTextIds) == static_cast<size_t>(GamesText::RaceHint) + 1, "an id per GamesText");

// The name given to the root at creation and searched for by findSignInDialog(); the two uses have
// to agree for an open dialog to be found.
constexpr const char* kDialogName = "SignInOverlay";
constexpr const char* kAccountName = "AccountOverlay";
constexpr float kCanvasW = 1280, kCanvasH = 720;


Object* widget(Object* parent, const char* name, Vec2 at, Vec2 size) { return overlayWidget(parent, name, at, size); }

TextLabel* label(Object* o, std::string text, float fontSize, Color color = {1, 1, 1, 1}) {
    TextLabel* t = overlayLabel(o, std::move(text), fontSize);
    t->color = color;
    return t;
}

// Adds a filled, labelled button whose click calls a method of the dialog. The method is found by
// its text name, so it has to be one that the dialog's declare() registers. Buttons narrower than
// 230 get the smaller font, 24 instead of 28.
UIButton* button(Object* panel, const char* name, Vec2 at, Color color, std::string text, Component* dialog,
                 const char* method, Vec2 size = {230, 64}) {
    Object* o = widget(panel, name, at, size);
    overlayFill(o, color, 14);
    label(o, std::move(text), size.x < 230 ? 24 : 28)->shadow = false;
    auto* b = o->add<UIButton>();
    Binding bind;
    bind.target = ObjectRef(&dialog->object());
    bind.component = dialog;
    bind.method = dialog->type().methodIndex(method);
    b->onClick.push_back(bind);
    return b;
}

// Closes a dialog and answers everyone who asked for it, once: the list is
// taken first, as an answer may open the dialog again.
template <class Outcome, class Answer>
void closeAndAnswer(Object& root, bool& finished, std::vector<Outcome>& outcomes, const Answer& answer) {
    if (finished) return;
    // Set before the callbacks run, so a second Confirm or Cancel on the same dialog returns above
    // and nobody is answered twice.
    finished = true;
    // Hiding the root takes it out of findShownDialog() at once, so a callback that asks again
    // gets a new dialog instead of joining this one.
    root.setShown(false);
    engine().destroy(&root);
    // outcomes belongs to the dialog and is read here after destroy(), so this relies on the
    // component outliving that call.
    std::vector<Outcome> waiting = std::move(outcomes);
    outcomes.clear();
    for (auto& o : waiting)
        if (o) o(answer);
}

// The open dialog of that name and kind, if one shows.
template <class Dialog>
Object* findShownDialog(const char* name) {
    // Lets the find functions be called with no engine running; they then report no dialog.
    if (!Engine::exists()) return nullptr;
    for (Object* r : engine().roots())
        if (r->onTop() && r->name() == name && r->shown() && !r->destroyed())
            if (r->get<Dialog>()) return r;
    return nullptr;
}

}  // namespace

std::string gamesText(GamesText which, const std::string& arg) { return text(kTextIds[static_cast<size_t>(which)], arg); }

void SignInDialog::declare(Fields<SignInDialog>& f) {
    // These names are what button() looks up, so a change here needs the same change where the
    // buttons are made.
    f.method("Confirm", &SignInDialog::Confirm).method("Cancel", &SignInDialog::Cancel);
}

void SignInDialog::onLateUpdate() {
    // Both references are empty from the moment the component is added until askForSignIn() has
    // built the widgets.
    if (!confirm || !field) return;
    if (auto* b = confirm->get<UIButton>()) b->interactable = !field->blank();
}

void SignInDialog::Confirm() {
    // Tests the field again, because the button's state is refreshed only in onLateUpdate() and
    // the text may have changed since.
    if (!field || field->blank()) return;
    finish(field->trimmed());
}

void SignInDialog::Cancel() { finish(std::nullopt); }

void SignInDialog::finish(const std::optional<std::string>& name) { closeAndAnswer(object(), finished_, outcomes, name); }

Object* findSignInDialog() { return findShownDialog<SignInDialog>(kDialogName); }

void askForSignIn(const std::string& offered, SignInDialog::Outcome outcome) {
    if (Object* open = findSignInDialog()) {
        // The later caller shares the answer of the open dialog. Its offered name is dropped, so
        // text already typed is not overwritten.
        open->get<SignInDialog>()->outcomes.push_back(std::move(outcome));
        return;
    }
    // The type is registered before the component is added and before button() looks up its
    // methods.
    Registry::get().ensure<SignInDialog>("SignInDialog");
    Object* root = engine().createObject(kDialogName);
    // findShownDialog() skips roots that are not on top, so without this a second request would
    // open another dialog over this one.
    root->setOnTop(true);
    root->setLocalPosition({kCanvasW / 2, kCanvasH / 2, 0});
    root->add<UIRect>()->size = {kCanvasW, kCanvasH};
    // Black at 176/255, about 69 percent opacity, so the game stays visible but dimmed behind the
    // panel.
    overlayFill(root, {0, 0, 0, 176.f / 255.f}, 0);
    auto* dialog = root->add<SignInDialog>();
    dialog->outcomes.push_back(std::move(outcome));

    Object* panel = widget(root, "Panel", {0, 0}, {640, 420});
    overlayFill(panel, {0.13f, 0.14f, 0.18f, 0.97f}, 18);
    // Cancel first, so its fill lies under every label; it is the screen's back button.
    UIButton* cancel = button(panel, "Cancel", {-135, -150}, {0.36f, 0.39f, 0.46f, 1}, gamesText(GamesText::Cancel), dialog, "Cancel");
    cancel->back = true;
    UIButton* confirm = button(panel, "Confirm", {135, -150}, {0.18f, 0.68f, 0.38f, 1}, gamesText(GamesText::SignIn), dialog,
                               "Confirm");
    dialog->confirm = ObjectRef(&confirm->object());

    label(widget(panel, "Title", {0, 160}, {580, 56}), gamesText(GamesText::SignIn), 40);
    label(widget(panel, "Caption", {-110, 95}, {360, 32}), gamesText(GamesText::ProfileName), 22, {0.75f, 0.75f, 0.8f, 1})
        ->align = "left";
    Object* box = widget(panel, "NameBox", {0, 45}, {500, 64});
    overlayFill(box, {0.95f, 0.95f, 0.97f, 1}, 12);
    Object* name = widget(box, "Name", {0, 0}, {460, 56});
    TextLabel* shown = label(name, "", 30);
    shown->align = "left";
    shown->shadow = false;
    auto* field = name->add<TextField>();
    field->placeholder = gamesText(GamesText::TypeYourName);
    field->maxLength = kProfileNameLength;
    field->setText(offered);
    dialog->field = Ref<TextField>(field);
    // Sets the right state before the first onLateUpdate(): with a name offered the button works
    // at once, with none it waits for typing.
    confirm->interactable = !field->blank();

    TextLabel* note = label(widget(panel, "Note", {0, -50}, {560, 70}), gamesText(GamesText::StaysHere), 20,
                            {0.75f, 0.75f, 0.8f, 1});
    note->wrap = true;
    // Enter signs in: the keyboard's selection starts on Confirm.
    engine().eventSystem().setSelected(&confirm->object());
}

// ---- The online sign-in dialog ----

void AccountDialog::declare(Fields<AccountDialog>& f) {
    f.method("Confirm", &AccountDialog::Confirm).method("Create", &AccountDialog::Create).method("Cancel", &AccountDialog::Cancel);
    f.method("FocusName", &AccountDialog::FocusName).method("FocusPassword", &AccountDialog::FocusPassword);
}

// A name of blanks does not count, but a password of blanks does, since spaces may be part of it.
// For the same reason the password is passed on untrimmed.
bool AccountDialog::ready() const { return name && password && !name->blank() && !password->text.empty(); }

void AccountDialog::onUpdate() {
    if (!name || !password || !engine().input().pressedThisFrame(Key::Tab)) return;
    // Tab swaps between the two fields; when neither has the focus it goes to the name.
    if (name->focused) FocusPassword();
    else FocusName();
}

void AccountDialog::onLateUpdate() {
    const bool on = ready();
    // Signing in and creating an account need the same input, so both buttons follow ready()
    // together.
    for (ObjectRef* b : {&confirm, &create})
        if (*b)
            if (auto* u = (*b)->get<UIButton>()) u->interactable = on;
}

void AccountDialog::FocusName() {
    if (!name || !password) return;
    // The other field lets go first, so that the two are not focused together and typing goes to
    // one place.
    password->setFocused(false);
    name->setFocused(true);
}

void AccountDialog::FocusPassword() {
    if (!name || !password) return;
    name->setFocused(false);
    password->setFocused(true);
}

void AccountDialog::Confirm() {
    // The last value is the difference between the two buttons: false signs in to an existing
    // account, true in Create() asks for a new one.
    if (ready()) finish(AccountEntry{name->trimmed(), password->text, false});
}

void AccountDialog::Create() {
    if (ready()) finish(AccountEntry{name->trimmed(), password->text, true});
}

void AccountDialog::Cancel() { finish(std::nullopt); }

void AccountDialog::finish(const std::optional<AccountEntry>& entry) { closeAndAnswer(object(), finished_, outcomes, entry); }

Object* findAccountDialog() { return findShownDialog<AccountDialog>(kAccountName); }

void askForAccount(const std::string& offered, const std::string& server, const std::string& problem,
                   AccountDialog::Outcome outcome) {
    if (Object* open = findAccountDialog()) {
        // Only the callback is taken over: the open dialog keeps the server, the problem text and
        // the name it was opened with.
        open->get<AccountDialog>()->outcomes.push_back(std::move(outcome));
        return;
    }
    Registry::get().ensure<AccountDialog>("AccountDialog");
    Object* root = engine().createObject(kAccountName);
    root->setOnTop(true);
    root->setLocalPosition({kCanvasW / 2, kCanvasH / 2, 0});
    root->add<UIRect>()->size = {kCanvasW, kCanvasH};
    overlayFill(root, {0, 0, 0, 176.f / 255.f}, 0);
    auto* dialog = root->add<AccountDialog>();
    dialog->outcomes.push_back(std::move(outcome));

    Object* panel = widget(root, "Panel", {0, 0}, {700, 560});
    overlayFill(panel, {0.13f, 0.14f, 0.18f, 0.97f}, 18);
    const Color dim{0.75f, 0.75f, 0.8f, 1};
    // Cancel first, so its fill lies under every label; it is the screen's back button.
    UIButton* cancel = button(panel, "Cancel", {-225, -215}, {0.36f, 0.39f, 0.46f, 1}, gamesText(GamesText::Cancel), dialog,
                              "Cancel", {200, 64});
    cancel->back = true;
    UIButton* create = button(panel, "Create", {0, -215}, {0.22f, 0.45f, 0.75f, 1}, gamesText(GamesText::CreateAccount),
                              dialog, "Create", {220, 64});
    UIButton* confirm = button(panel, "Confirm", {225, -215}, {0.18f, 0.68f, 0.38f, 1}, gamesText(GamesText::SignIn), dialog,
                               "Confirm", {200, 64});
    dialog->confirm = ObjectRef(&confirm->object());
    dialog->create = ObjectRef(&create->object());

    label(widget(panel, "Title", {0, 225}, {620, 56}), gamesText(GamesText::SignIn), 40);
    // Builds one captioned input box and returns its text field, leaving length, masking and focus
    // to the caller. The caption sits 50 from the box, so the name box at 120 has its caption at
    // 170.
    auto field = [&](const char* box, const char* caption, float y, GamesText captionText, GamesText placeholder,
                     const char* focusMethod) {
        label(widget(panel, caption, {-60, y + 50}, {380, 32}), gamesText(captionText), 22, dim)->align = "left";
        Object* b = widget(panel, box, {0, y}, {500, 60});
        overlayFill(b, {0.95f, 0.95f, 0.97f, 1}, 12);
        // A press on the box moves the typing there.
        auto* press = b->add<UIButton>();
        Binding bind;
        bind.target = ObjectRef(&dialog->object());
        bind.component = dialog;
        bind.method = dialog->type().methodIndex(focusMethod);
        press->onClick.push_back(bind);
        // The std::string makes this compare the characters; two plain char pointers would compare
        // addresses.
        Object* text = widget(b, box == std::string("NameBox") ? "Name" : "Password", {0, 0}, {460, 52});
        TextLabel* shown = label(text, "", 28);
        shown->align = "left";
        shown->shadow = false;
        auto* f = text->add<TextField>();
        f->placeholder = gamesText(placeholder);
        return f;
    };
    TextField* name = field("NameBox", "NameCaption", 120, GamesText::AccountName, GamesText::TypeYourName, "FocusName");
    TextField* password = field("PasswordBox", "PasswordCaption", 10, GamesText::Password, GamesText::TypePassword,
                                "FocusPassword");
    name->maxLength = kProfileNameLength;
    password->maxLength = kPasswordLength;
    password->masked = true;
    name->setText(offered);
    dialog->name = Ref<TextField>(name);
    dialog->password = Ref<TextField>(password);
    // With a name offered the typing starts in the password.
    name->setFocused(offered.empty());
    password->setFocused(!offered.empty());
    // The password starts empty, so neither action is possible yet; onLateUpdate() enables both
    // once ready() holds.
    confirm->interactable = create->interactable = false;

    // The same place shows either the server's name or, after a failed try, the problem in a
    // reddish colour. The caller passes the problem as finished text, and an empty one means there
    // is none.
    TextLabel* note = label(widget(panel, "Note", {0, -95}, {620, 80}),
                            problem.empty() ? gamesText(GamesText::OnServer, server) : problem, 20,
                            problem.empty() ? dim : Color{1, 0.55f, 0.45f, 1});
    note->wrap = true;
    // Confirm is selected, not Create, so the keyboard's default is to sign in and a new account
    // takes a deliberate choice.
    engine().eventSystem().setSelected(&confirm->object());
}

}  // namespace kb
