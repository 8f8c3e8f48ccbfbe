// The local games service's own screens beyond its lists: the sign-in dialog
// (a profile name to type, the last one offered, Sign in and Cancel), and the
// texts its screens use, from the game's text tables. Like every
// platform screen it is an on-top overlay that Escape (the back key) closes
// first: here that is Cancel.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/ui/text_field.h"

namespace kb {

class Object;

// Texts of the local games service's screens.
enum class GamesText {
    SignIn,        // the dialog's title and its confirm button
    ProfileName,   // the field's caption
    TypeYourName,  // the field's placeholder
    StaysHere,     // what the local profile is
    Cancel,
    Locked,        // an achievement not unlocked yet
    UnlockedOn,    // "{}" stands for the date
    NoConnection,  // shown instead of a list while the internet cannot be reached
    // The online service's account dialog and notices.
    AccountName,     // the name field's caption
    Password,        // the password field's caption
    TypePassword,    // its placeholder
    CreateAccount,   // the button that makes a new account
    OnServer,        // what an online account is ("{}" stands for the server)
    BadLogin,        // wrong name or password
    NameTaken,       // another player has that name
    BadName,         // a name the server cannot take
    BadPassword,     // a password too short or too long
    ServerDown,      // the server does not answer: times wait on this computer
    RaceHint,        // under a board whose runs can be picked to race as a ghost
};
// The text in the player's language, arg put in place of "{}". Needs an engine with a store.
std::string gamesText(GamesText which, const std::string& arg = "");

// The sign-in dialog's root: Confirm and Cancel call into it.
class SignInDialog : public Component {
public:
    // The name the player signed in with, or nothing when they cancelled.
    using Outcome = std::function<void(const std::optional<std::string>& name)>;
    static void declare(Fields<SignInDialog>& f);

    // Bound to Confirm (and Enter): signs in with the typed name, when there is one.
    void Confirm();
    // Bound to Cancel (and Escape).
    void Cancel();
    // Confirm is pressable only while a name is typed (after the field took this frame's typing).
    void onLateUpdate() override;

    Ref<TextField> field;
    ObjectRef confirm;
    std::vector<Outcome> outcomes;

private:
    void finish(const std::optional<std::string>& name);
    bool finished_ = false;
};

// Opens the sign-in dialog over the game with the offered name typed in, or,
// when one is open, waits on that one. outcome runs once, when the player
// confirms or cancels. Needs an engine.
void askForSignIn(const std::string& offered, SignInDialog::Outcome outcome);
// The open sign-in dialog's root (not one already closing), or null.
Object* findSignInDialog();

// What the player gave the online sign-in dialog.
struct AccountEntry {
    std::string name;      // blanks at the ends dropped
    std::string password;
    bool create = false;   // make a new account with them (else sign in to one)
};

// The online sign-in dialog's root: a name, a password, and Sign in, Create
// account and Cancel. Tab (or a press on a field) moves the typing between the fields.
class AccountDialog : public Component {
public:
    // What the player gave, or nothing when they cancelled.
    using Outcome = std::function<void(const std::optional<AccountEntry>& entry)>;
    static void declare(Fields<AccountDialog>& f);

    void Confirm();        // Sign in (and Enter)
    void Create();         // Create account
    void Cancel();         // Cancel (and Escape)
    void FocusName();      // a press on the name's box
    void FocusPassword();  // a press on the password's box
    // Tab moves the typing to the other field.
    void onUpdate() override;
    // Sign in and Create account are pressable only while both fields hold something.
    void onLateUpdate() override;

    Ref<TextField> name, password;
    ObjectRef confirm, create;
    std::vector<Outcome> outcomes;

private:
    void finish(const std::optional<AccountEntry>& entry);
    bool ready() const;
    bool finished_ = false;
};

// Opens the online sign-in dialog with the offered name typed in and, when
// problem is not empty, that line shown (why the last try failed); when one
// is open, waits on that one. outcome runs once. Needs an engine.
void askForAccount(const std::string& offered, const std::string& server, const std::string& problem,
                   AccountDialog::Outcome outcome);
// The open online sign-in dialog's root (not one already closing), or null.
Object* findAccountDialog();

// The longest password, in bytes, and the shortest.
inline constexpr int kPasswordLength = 128, kPasswordMinimum = 8;

// The longest profile name, in characters.
inline constexpr int kProfileNameLength = 20;

}  // namespace kb
