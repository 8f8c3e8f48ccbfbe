// The sign-in screen of the home scene and the games-service set-up:
// GooglePlayServices (the sign-in button, the signed-in and signed-out looks,
// the notices, the leaderboard objects shown only while signed in),
// GPGAutenfication (a sign-in at first run that changes nothing on screen), and
// HideAfter, which the scenes put on those notices to take them down again.
#pragma once

#include "platform/core/engine.h"
#include "platform/services/games_service.h"
#include "platform/ui/ui.h"

namespace results {

// Builds the client configuration with every option at its default,
// initialises the service with it, switches its debug lines on and activates
// it; returns the service (what a class keeps in its class-wide platform).
kb::GamesService* setUpGamesService();

class GooglePlayServices : public kb::Component {
public:
    // Class-wide: the service once this class has run the set-up in this process (null before).
    static kb::GamesService* platform;

    kb::ObjectRef SINGINTEXT;         // shown while signed out: the sign-in prompt
    kb::ObjectRef SINGOUTTEXT;        // shown while signed in: the sign-out prompt
    kb::ObjectRef SINGINFAILTEXT;     // notice: a sign-in failed
    kb::ObjectRef SINGINHELLOTEXT;    // notice: a sign-in succeeded
    kb::ObjectRef SINGINGOODBUYTEXT;  // notice: signed out with the sign-in button
    kb::ObjectRef LEADERBORDL1, LEADERBORDL2, LEADERBORDL3, LEADERBORDL4, LEADERBORDL5, LEADERBORDL6;
    kb::ObjectRef LEADERBORDL7, LEADERBORDL8, LEADERBORDL9, LEADERBORDL10, LEADERBORDL11, LEADERBORDL12;

    static void declare(kb::Fields<GooglePlayServices>& f);
    // The sign-in screen's start: the look at once when signed in, otherwise a
    // silent sign-in through the interface (no internet: one log line and nothing else).
    void onStart() override;
    // The sign-in button: signs out when signed in, otherwise signs in
    // interactively (a cancelled sign-in changes nothing and shows nothing).
    void SignIn();
    // The sign-out button: signs out and ends the game.
    void SingOUT();
    // The answer of an interactive sign-in.
    void SignInCallback(bool success);

private:
    // The signed-in or signed-out look: which sign texts and leaderboard buttons show.
    void look(bool signedIn);
    kb::Ref<kb::TextLabel> signInButtonText;  // not touched here
    kb::Ref<kb::TextLabel> authStatus;        // "Signed in as: NAME" when a scene wires a label to it
    kb::ObjectRef ldrButton;                  // not touched here
    // Answers check this before touching a component that may have gone with its scene.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Signs in at first run without showing anything, and logs how it went.
class GPGAutenfication : public kb::Component {
public:
    // Class-wide, apart from GooglePlayServices::platform: each class sets up at most once.
    static kb::GamesService* platform;
    void onStart() override;
};

// Hides its object a few seconds (of game time) after it is shown: the sign-in
// screen's notices and the not-signed-in notice of a leaderboard button.
class HideAfter : public kb::Component {
public:
    float seconds = 3;
    static void declare(kb::Fields<HideAfter>& f);
    void onEnable() override;

private:
    kb::Routine hideLater();
};

}  // namespace results
