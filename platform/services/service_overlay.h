// The platform's own full-screen screens: the local games service's lists and
// the local placeholder ad. Each is an on-top scene object (kept across scene
// loads, drawn above the scene, first for the pointer) built from interface
// widgets, and closed by its Close button or by Escape.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace kb {

class Object;
class Image;
class TextLabel;

// What one screen shows, top to bottom.
struct OverlayContent {
    struct Row {
        std::string label;  // left-aligned
        std::string value;  // right-aligned
        std::string detail = {};      // smaller, under the label (a row with one is twice as tall)
        Color color = {1, 1, 1, 1};   // of the label and value: dimmed for a locked entry, gold for the player's own
        // When set, the row is a button (named "Race" and its place in the list from 1) that runs this.
        std::function<void()> press = {};
    };
    std::string title;
    std::vector<Row> rows;
    std::vector<std::string> lines;  // centred text under the rows
    std::string footnote;            // small text above the Close button
    Color backdrop{0, 0, 0, 176.f / 255.f};
    Color panel{0.13f, 0.14f, 0.18f, 0.97f};
    Vec2 panelSize{760, 640};
    float rowStep = 40;  // the most a row may take; a long list packs tighter
};

// Sits on a screen's root; its Close method (bound to the Close button) takes the screen down.
class ServiceOverlay : public Component {
public:
    static void declare(Fields<ServiceOverlay>& f);
    // Hides the screen at once and destroys its objects at the end of the frame.
    void Close();
    bool closing() const { return closing_; }

private:
    bool closing_ = false;
};

// Sits on a pressable row; its Press method (bound to the row's button) runs the row's action.
class OverlayRowPress : public Component {
public:
    static void declare(Fields<OverlayRowPress>& f);
    void Press();
    std::function<void()> action;
};

// The texts of these screens, from the game's text tables (platform/core/texts.h)
// in the player's language.
enum class OverlayText {
    Close,
    Leaderboards,
    NoLeaderboards,
    BestTimesOf,  // "{}" stands for the player's name
    NotSignedIn,
    Achievements,
    NoAchievements,
    Advertisement,
    PlaceholderAd,
};
// The text in the player's language, name put in place of "{}". Needs an engine with a store.
std::string overlayText(OverlayText which, const std::string& name = "");

// A child object with a UIRect of the given size at a canvas offset from its
// parent: the building block of the platform's own screens.
Object* overlayWidget(Object* parent, const char* name, Vec2 at, Vec2 size);
// A rounded fill of colour c on o: the back of a panel or a button.
Image* overlayFill(Object* o, Color c, float corner);
// A text on o at fontSize (white, centred, shadowed: set what differs after).
TextLabel* overlayLabel(Object* o, std::string text, float fontSize);

// Builds the screen as a new top-level object called name, replacing any open
// screen of that name. Needs an engine; returns the root.
Object* openServiceOverlay(const std::string& name, const OverlayContent& content);
// The open screen of that name (not one already closing), or null.
Object* findServiceOverlay(const std::string& name);

}  // namespace kb
