// Interface widgets, laid out on the logical canvas (1280 x 720, origin at the
// bottom-left, y up). An interface object carries a UIRect; its transform
// position (through its parents, like any object) is the rect's centre in
// canvas units. Widgets draw in scene order, later on top.
#pragma once

#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/input/input.h"

namespace kb {

class UIRect : public Component {
public:
    Vec2 size{100, 40};
    static void declare(Fields<UIRect>& f);
    Vec2 center() const;
    // The size as drawn: size times the scale of the object and its parents.
    Vec2 worldSize() const;
    bool contains(Vec2 canvasPoint) const;
};

// Text drawn centred (or aligned) in its object's UIRect. Text too large for the
// rect is drawn smaller, down to a floor, until it fits (the text backend's fit).
class TextLabel : public Component {
public:
    std::string text;
    float fontSize = 32;
    Color color{1, 1, 1, 1};
    std::string align = "center";  // "left", "center", "right"
    bool shadow = true;            // a soft drop shadow for readability over art
    bool wrap = false;             // lines break to the rect's width: between words, and between Chinese or Japanese characters
    static void declare(Fields<TextLabel>& f);
    // The colour's alpha.
    std::optional<float> opacity() const override { return color.a; }
};

// A filled (optionally rounded) rectangle, or a vector sprite fitted into the rect.
class Image : public Component {
public:
    Color color{1, 1, 1, 1};
    float corner = 0;      // corner radius in canvas units, at the object's scale 1
    std::string sprite;    // optional shape drawn inside the rect
    bool flipX = false;    // the sprite mirrored left to right about the rect's centre
    static void declare(Fields<Image>& f);
    // The colour's alpha.
    std::optional<float> opacity() const override { return color.a; }
    // The corner radius as drawn: it grows and shrinks with the rect, by the
    // lesser of its two scales (a round button stays round when scaled).
    float drawnCorner() const;
    // Reads the sprite file now, so a bad one stops the load, window or not.
    void onCreate() override;
};

// A pressable widget. Press and release bindings fire on pointer down and up;
// click bindings fire on a completed press (down and up on the button). A button
// that is not interactable ignores presses and draws its Image dimmed.
//
// A button with an action (action=NAME, one of platform/input/input.h's) stands for
// that action on screen: a finger on it holds the action, as its keys and pad
// buttons do, and the button follows the action whoever holds it: it is held
// while the action is, its press binding fires as the action goes down and its
// release and click bindings as the action lets go (no click when the last to
// let go was a finger that slid off it). It follows the action whether it is
// shown or not, but while game time stands still (the pause) a hidden one
// takes no new press. Hidden, it lets go of the fingers on it.
// The least a button takes presses over each way, in canvas units: 9 mm on a
// 6-inch phone's 2400 x 1080 screen, where the canvas is drawn 1.5 pixels a
// unit (439 pixels an inch).
constexpr float kMinTouchTarget = 104;

class UIButton : public Component {
public:
    Bindings onPress;
    Bindings onRelease;
    Bindings onClick;
    std::string action;  // an action's name, or none
    bool interactable = true;
    // The back key (Escape, a pad's Start or Back) clicks it, and nobody else
    // sees that press: an overlay's first; with no overlay shown, the scene's drawn last.
    bool back = false;
    static void declare(Fields<UIButton>& f);

    bool held() const { return held_; }
    // Where a finger presses it: its rect, grown about its centre to at least
    // kMinTouchTarget each way (what is drawn stays as it is).
    struct Target {
        Vec2 center, size;
        bool contains(Vec2 p) const;
    };
    Target touchTarget() const;
    // The action it stands for (kNoAction for none), as it was when the button was made.
    ActionId actionId() const { return actionId_; }
    // Called by the engine's input phase; a ScrollView also releases (not completed)
    // a button whose press turned into a drag. Not for a button with an action,
    // which follows its action.
    void press();
    void release(bool completed);
    // A whole click without a pointer (the keyboard's selection, an overlay's
    // back key): press, a completed release, then the press completed for the
    // components of its object if it is still shown. A button with an action
    // gives its action one such tap.
    void click();
    void onCreate() override;
    void onDisable() override;
    void onDestroy() override;

private:
    // The engine: the action it stands for is held now, or not.
    void followAction(bool actionHeld, bool completed);
    bool held_ = false;
    ActionId actionId_ = kNoAction;
    bool registered_ = false;
    friend class Engine;
};

}  // namespace kb
