/*
 * Holds one line of typed UTF-8 text and shows it through the TextLabel on the same object. While
 * focused, onUpdate passes typed characters to append and Backspace to eraseLast; both only change
 * text and report whether they did, and show then redraws the label. The placeholder, mask and
 * caret go to the label alone, never into text. Code that writes text or focused directly must see
 * that show runs afterwards.
 */
#include "platform/ui/text_field.h"

#include "platform/core/engine.h"

namespace kb {

namespace {

// Held Backspace: a pause, then a steady run of erases, as a desktop does it.
constexpr double kRepeatDelay = 0.5, kRepeatEvery = 0.05;

// The length of the UTF-8 sequence starting at s[i], or 0 when it is broken.
size_t sequenceAt(const std::string& s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xC3 shifted right by 5 is 6, so two bytes. A
    // continuation byte in this place gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

bool isBlank(char c) { return c == ' '; }

}  // namespace

size_t utf8Length(const std::string& s) {
    size_t n = 0;
    // Counts every byte that is not a continuation byte, so a two-byte "é" adds 1.
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

void TextField::declare(Fields<TextField>& f) {
    f.add("text", &TextField::text).add("placeholder", &TextField::placeholder);
    f.add("maxLength", &TextField::maxLength, FieldRange::between(1, 200)).add("focused", &TextField::focused)
        .add("masked", &TextField::masked);
    f.add("textColor", &TextField::textColor).add("placeholderColor", &TextField::placeholderColor);
}

bool TextField::append(const std::string& s) {
    bool changed = false;
    size_t length = utf8Length(text);
    for (size_t i = 0; i < s.size();) {
        size_t n = sequenceAt(s, i);
        // Only the broken byte is skipped, so good characters after it are still taken.
        if (n == 0) {
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        // Control characters (a tab, a line break, DEL) have no place in a name.
        const bool control = n == 1 && (c < 0x20 || c == 0x7F);
        if (!control && length < static_cast<size_t>(maxLength)) {
            text.append(s, i, n);
            ++length;
            changed = true;
        }
        i += n;
    }
    return changed;
}

bool TextField::eraseLast() {
    if (text.empty()) return false;
    // Steps back over continuation bytes to the lead byte, so a whole character goes: "aé" is
    // three bytes and leaves "a".
    size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    text.erase(i);
    return true;
}

void TextField::setText(const std::string& t) {
    text.clear();
    append(t);
    show();
}

void TextField::setFocused(bool on) {
    focused = on;
    show();
}

std::string TextField::trimmed() const {
    size_t a = 0, b = text.size();
    while (a < b && isBlank(text[a])) ++a;
    while (b > a && isBlank(text[b - 1])) --b;
    return text.substr(a, b - a);
}

bool TextField::blank() const {
    for (char c : text)
        if (!isBlank(c)) return false;
    return true;
}

// The copy is needed because setText clears text before reading its argument. The round trip also
// applies append's filter and maxLength to a preset text.
void TextField::onCreate() { setText(std::string(text)); }

void TextField::onUpdate() {
    if (!focused) return;
    Input& in = engine().input();
    bool changed = !in.typed().empty() && append(in.typed());
    const double now = engine().time().unscaledTime;
    if (in.pressedThisFrame(Key::Backspace)) {
        // eraseLast stands first because || would skip it once typing had set changed.
        changed = eraseLast() || changed;
        backspaceRepeatAt_ = now + kRepeatDelay;
    } else if (in.held(Key::Backspace) && backspaceRepeatAt_ >= 0) {
        // A slow frame catches up on its erases: pressed at 10.0 and next updated at 10.62, it
        // erases for 10.5, 10.55 and 10.6. The small margin absorbs rounding.
        while (now + 1e-9 >= backspaceRepeatAt_) {
            changed = eraseLast() || changed;
            backspaceRepeatAt_ += kRepeatEvery;
        }
    } else {
        // Negative means no repeat is running; only a fresh press starts one.
        backspaceRepeatAt_ = -1;
    }
    if (changed) show();
}

void TextField::show() {
    TextLabel* label = object().get<TextLabel>();
    if (!label) return;
    // An empty field keeps its placeholder, without a caret, even while focused.
    if (text.empty() && !placeholder.empty()) {
        label->text = placeholder;
        label->color = placeholderColor;
    } else {
        // The caret sits after the last character: that is where typing goes.
        std::string shown = text;
        if (masked) {
            shown.clear();
            for (size_t i = utf8Length(text); i > 0; --i) shown += "\xE2\x80\xA2";
        }
        label->text = focused ? shown + "|" : shown;
        label->color = textColor;
    }
}

}  // namespace kb
