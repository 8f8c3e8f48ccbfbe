// Draggable interface widgets: Slider (also a plain progress bar), Scrollbar and
// ScrollView. Each sits on an object with a UIRect (see ui.h) and reads the
// pointer itself in onUpdate; the draw list draws sliders and scrollbars where
// it draws images, and cuts a scroll view's content to the view's rect.
#pragma once

#include "platform/core/fields.h"
#include "platform/ui/ui.h"

namespace kb {

// Which way a bar runs: "horizontal" fills left to right, "vertical" bottom to top.
enum class Axis { Horizontal, Vertical };

// How a scroll view treats content dragged past its edges: "elastic" lets it
// stretch and springs it back, "clamped" stops it at the edge, "unrestricted"
// lets it go anywhere.
enum class MovementType { Elastic, Clamped, Unrestricted };

template <>
struct FieldCodec<Axis> {
    static constexpr const char* name = "direction";
    static Axis parse(std::string_view s, const FieldContext& ctx);
    static std::string show(const Axis& v);
};

template <>
struct FieldCodec<MovementType> {
    static constexpr const char* name = "movement";
    static MovementType parse(std::string_view s, const FieldContext& ctx);
    static std::string show(const MovementType& v);
};

// A rectangle on the canvas by centre and size.
struct UiBox {
    Vec2 center;
    Vec2 size;
    bool contains(Vec2 p) const;
};

// A bar filled in proportion to its value between minValue and maxValue; the
// player drags along it to set the value when it is interactable.
class Slider : public Component {
public:
    float minValue = 0;     // the value of an empty bar
    float maxValue = 1;     // the value of a full bar
    bool wholeNumbers = false;  // values are rounded to whole numbers
    bool interactable = true;   // takes drags; drawn dimmed when not
    Color fillColor{0.35f, 0.75f, 1, 1};
    Color backColor{0.1f, 0.12f, 0.16f, 0.8f};
    Color handleColor{1, 1, 1, 1};
    bool handle = false;  // draws a round knob at the end of the fill
    Axis direction = Axis::Horizontal;
    Bindings onValueChanged;  // fired (with each binding's own argument) when the value changes
    // The scene field "value" sets the starting value (clamped at load).
    static void declare(Fields<Slider>& f);

    float value() const { return value_; }
    // Clamps to [minValue, maxValue] (rounded with wholeNumbers); fires onValueChanged when it changes.
    void setValue(float v);
    // The same, without firing onValueChanged.
    void setValueWithoutNotify(float v);
    // Where the value lies between minValue and maxValue, 0..1.
    float normalizedValue() const;

    // The filled part of a bar with the given centre and size (empty at minValue).
    UiBox fillBox(Vec2 center, Vec2 size) const;
    // The knob at the end of the fill: a square a little taller than the bar.
    UiBox knobBox(Vec2 center, Vec2 size) const;

    // Clamps the scene-set value to the range.
    void onCreate() override;
    // A pointer already down when the slider shows is not a press on it.
    void onEnable() override;
    // Drops a drag in progress.
    void onDisable() override;
    // A press on the bar (or knob) jumps the value there; dragging then follows the pointer.
    void onUpdate() override;

private:
    float clamped(float v) const;
    float value_ = 0;
    bool wasHeld_ = false;
    bool dragging_ = false;
};

// A track with a handle whose length is size (a share of the track, 0..1) and
// whose place along the track is value (0 at the left or bottom, 1 at the right
// or top). Dragging the handle moves the value.
class Scrollbar : public Component {
public:
    float size = 0.2f;  // the handle's share of the track, 0..1 (a linked scroll view sets it)
    Axis direction = Axis::Horizontal;
    bool interactable = true;  // takes drags; drawn dimmed when not
    Color handleColor{0.85f, 0.87f, 0.9f, 1};
    Color backColor{0.1f, 0.1f, 0.12f, 0.5f};
    Bindings onValueChanged;  // fired when the value changes, by a drag or by setValue
    // The scene field "value" sets the starting value (clamped to 0..1 at load).
    static void declare(Fields<Scrollbar>& f);

    float value() const { return value_; }
    // Clamps to 0..1; fires onValueChanged when it changes.
    void setValue(float v);
    // The same, without firing onValueChanged (a scroll view keeping its bar in step).
    void setValueWithoutNotify(float v);

    // The handle on a track with the given centre and size.
    UiBox handleBox(Vec2 center, Vec2 size) const;

    // Clamps the scene-set value to 0..1.
    void onCreate() override;
    // A pointer already down when the bar shows is not a press on it.
    void onEnable() override;
    // Drops a drag in progress.
    void onDisable() override;
    // A press on the handle drags it; a press on the bare track brings the handle there first.
    void onUpdate() override;

private:
    float value_ = 0;
    bool wasHeld_ = false;
    bool dragging_ = false;
    float grab_ = 0;  // pointer offset from the handle's centre along the track
};

// A window onto a larger content object (a child with a UIRect, usually) that
// the player drags around, with a fling that slows down and edges that stretch
// or stop. Its own object's UIRect is the view. The content's local position is
// its scroll position. Without a UIRect on its object it does nothing; content
// without a UIRect moves without edges.
class ScrollView : public Component {
public:
    ObjectRef content;        // the object that moves; its UIRect gives the scroll's extent
    bool horizontal = true;   // drags move the content sideways
    bool vertical = false;    // drags move the content up and down
    bool inertia = true;             // keeps moving after a release; may be switched at any time
    float decelerationRate = 0.135f; // share of the velocity kept per second of a fling
    float elasticity = 0.1f;         // seconds an elastic edge takes to spring back, roughly
    MovementType movementType = MovementType::Elastic;
    Ref<Scrollbar> horizontalScrollbar;  // optional; kept in step both ways
    Ref<Scrollbar> verticalScrollbar;    // optional; kept in step both ways
    Bindings onBeginDrag;  // the pointer has moved far enough for a drag
    Bindings onEndDrag;    // the dragging pointer let go
    static void declare(Fields<ScrollView>& f);

    // How far a press must move before it becomes a drag (and stops being a click).
    static constexpr float kDragThreshold = 10;

    // Canvas units per second the content moves at.
    Vec2 velocity() const { return velocity_; }
    void setVelocity(Vec2 v) { velocity_ = v; }
    // Ends a fling where the content is now.
    void stopMovement() { velocity_ = {}; }
    // True from the frame a drag begins to the frame the pointer lets go.
    bool dragging() const { return dragging_; }
    // The content object's local position (origin of the scroll).
    Vec2 contentPosition() const;
    void setContentPosition(Vec2 p);
    // The scroll position as 0..1 per axis: 0 shows the left (bottom) end, 1 the right (top) end.
    Vec2 normalizedPosition() const;
    void setNormalizedPosition(Vec2 p);

    // A pointer already down when the view shows is not a press on it.
    void onEnable() override;
    // Hidden mid-drag: the drag and any fling are dropped, without the end bindings.
    void onDisable() override;
    // Pointer: press, drag start, drag, release.
    void onUpdate() override;
    // Motion: fling, springing edges, scrollbars kept in step.
    void onLateUpdate() override;

private:
    struct Bounds {
        Vec2 min, max;
    };
    bool bounds(Bounds& view, Bounds& content) const;
    Vec2 edgeOffset(Vec2 delta, const Bounds& view, const Bounds& content) const;
    bool pressClaimed(Vec2 p) const;
    float normalized(int axis, const Bounds& view, const Bounds& content) const;
    void setNormalized(int axis, float v);
    void syncScrollbars();
    void readScrollbars();

    bool wasHeld_ = false;
    bool pressed_ = false;
    bool dragging_ = false;
    Vec2 pressPointer_;
    Vec2 dragPointer_;
    Vec2 dragContent_;
    Vec2 velocity_;
    Vec2 prevPosition_;
    ObjectRef pressedButton_;
    float hbarValue_ = -1;  // the value last given to each scrollbar, to see the player's own changes
    float vbarValue_ = -1;
};

}  // namespace kb
