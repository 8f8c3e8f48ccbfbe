/*
 * Signs the player in to the games service and keeps the home scene's sign-in objects in step with
 * the result. A screen's start tries a silent sign-in, while the button asks the player; both
 * answers arrive later through callbacks. SignInCallback turns an answer into notices, and look
 * switches the signed-in and signed-out objects. Because an answer can outlive its screen,
 * callbacks that use the component hold a weak_ptr to its alive_ and test it first.
 */
#include "results/sign_in.h"

#include "platform/core/app.h"

namespace results {

kb::GamesService* GooglePlayServices::platform = nullptr;
kb::GamesService* GPGAutenfication::platform = nullptr;

namespace {

// Scene references may be left unwired; an empty one is skipped here, so callers need no check of
// their own.
void show(const kb::ObjectRef& o, bool shown) {
    if (o) o->setShown(shown);
}

}  // namespace

// The order matters: the configuration goes in first, and the pointer returned is the one
// activate() hands back. Callers do not own it.
kb::GamesService* setUpGamesService() {
    kb::GamesClientConfiguration config;
    kb::GamesService& service = kb::gamesService();
    service.initialize(config);
    service.setDebugLog(true);
    return &service.activate();
}

// ---- GooglePlayServices ----

void GooglePlayServices::declare(kb::Fields<GooglePlayServices>& f) {
    f.add("signInButtonText", &GooglePlayServices::signInButtonText).add("authStatus", &GooglePlayServices::authStatus);
    f.add("ldrButton", &GooglePlayServices::ldrButton);
    f.add("SINGINTEXT", &GooglePlayServices::SINGINTEXT).add("SINGOUTTEXT", &GooglePlayServices::SINGOUTTEXT);
    f.add("SINGINFAILTEXT", &GooglePlayServices::SINGINFAILTEXT).add("SINGINHELLOTEXT", &GooglePlayServices::SINGINHELLOTEXT);
    f.add("SINGINGOODBUYTEXT", &GooglePlayServices::SINGINGOODBUYTEXT);
    f.add("LEADERBORDL1", &GooglePlayServices::LEADERBORDL1).add("LEADERBORDL2", &GooglePlayServices::LEADERBORDL2);
    f.add("LEADERBORDL3", &GooglePlayServices::LEADERBORDL3).add("LEADERBORDL4", &GooglePlayServices::LEADERBORDL4);
    f.add("LEADERBORDL5", &GooglePlayServices::LEADERBORDL5).add("LEADERBORDL6", &GooglePlayServices::LEADERBORDL6);
    f.add("LEADERBORDL7", &GooglePlayServices::LEADERBORDL7).add("LEADERBORDL8", &GooglePlayServices::LEADERBORDL8);
    f.add("LEADERBORDL9", &GooglePlayServices::LEADERBORDL9).add("LEADERBORDL10", &GooglePlayServices::LEADERBORDL10);
    f.add("LEADERBORDL11", &GooglePlayServices::LEADERBORDL11).add("LEADERBORDL12", &GooglePlayServices::LEADERBORDL12);
    f.method("SignIn", &GooglePlayServices::SignIn).method("SingOUT", &GooglePlayServices::SingOUT);
    f.method("SignInCallback", &GooglePlayServices::SignInCallback);
}

// Both sign texts are set on each call, so exactly one is asked to show whatever was visible
// before. The notices are left alone.
void GooglePlayServices::look(bool signedIn) {
    show(SINGOUTTEXT, signedIn);
    show(SINGINTEXT, !signedIn);
    for (const kb::ObjectRef* o : {&LEADERBORDL1, &LEADERBORDL2, &LEADERBORDL3, &LEADERBORDL4, &LEADERBORDL5, &LEADERBORDL6,
                                   &LEADERBORDL7, &LEADERBORDL8, &LEADERBORDL9, &LEADERBORDL10, &LEADERBORDL11, &LEADERBORDL12})
        show(*o, signedIn);
}

void GooglePlayServices::onStart() {
    if (!kb::internetReachable()) {
        kb::logInfo("Error. Check internet connection!");
        return;
    }
    if (kb::gamesService().authenticated()) {
        look(true);
        return;
    }
    if (!platform) platform = setUpGamesService();
    // Silent: a screen's start never asks the player. The answer may come
    // after this screen has gone with its scene.
    kb::PlayerServices::authenticateSilently([this, alive = std::weak_ptr<int>(alive_)](bool ok) {
        if (alive.expired()) return;
        if (ok) {
            kb::logInfo("OKEEEEE LOGIN");
            kb::gamesService().authenticate([this, alive](bool success) {
                if (!alive.expired()) SignInCallback(success);
            }, false);
            look(true);
        } else {
            kb::logInfo("НУЖНО ВОЙТИ");
            look(false);
            kb::gamesService().signOut();
        }
    });
}

// A failure adds only its notice and leaves the look as it was.
void GooglePlayServices::SignInCallback(bool success) {
    if (success) {
        kb::logInfo("(Zizovidezir) Signed in!");
        if (authStatus) authStatus->text = "Signed in as: " + kb::PlayerServices::userName();
        look(true);
        show(SINGINHELLOTEXT, true);
    } else {
        kb::logInfo("(Zizovidezir) Sign-in failed...");
        show(SINGINFAILTEXT, true);
    }
}

void GooglePlayServices::SignIn() {
    kb::GamesService& games = kb::gamesService();
    if (games.authenticated()) {
        // The look changes before signOut, and returning here keeps the same press from starting a
        // new sign-in.
        look(false);
        show(SINGINGOODBUYTEXT, true);
        games.signOut();
        return;
    }
    // A player who cancels the service's sign-in screen has not failed: it just closes.
    games.authenticateWithStatus([this, alive = std::weak_ptr<int>(alive_)](kb::SignInStatus status) {
        // Cancelled ends here; SignedIn is passed on as true and any other status as false, which
        // shows the failure notice.
        if (!alive.expired() && status != kb::SignInStatus::Cancelled) SignInCallback(status == kb::SignInStatus::SignedIn);
    }, false);
}

void GooglePlayServices::SingOUT() {
    look(false);
    kb::gamesService().signOut();
    kb::quitApp();
}

// ---- GPGAutenfication ----

void GPGAutenfication::onStart() {
    if (!platform) platform = setUpGamesService();
    // This callback captures nothing, so it needs no alive_ test even if the scene has gone.
    kb::PlayerServices::authenticateSilently([](bool ok) { kb::logInfo(ok ? "OKEEEEE LOGIN" : "FAIL LOGIN"); });
}

// ---- HideAfter ----

void HideAfter::declare(kb::Fields<HideAfter>& f) { f.add("seconds", &HideAfter::seconds, kb::FieldRange::above(0)); }

// Started on enabling, not in onStart, so a notice shown again gets a new countdown.
void HideAfter::onEnable() { startRoutine(hideLater()); }

kb::Routine HideAfter::hideLater() {
    co_await kb::wait(seconds);
    object().setShown(false);
}

}  // namespace results
