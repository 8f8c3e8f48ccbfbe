// A one-line text box the player types into (a profile name). It sits on an
// object with a UIRect and a TextLabel: while it is shown and focused it takes
// the text typed in each frame, Backspace erases the last character (held, it
// keeps erasing), and the label shows the text with a caret, or the
// placeholder, dimmed, while the text is empty.
#pragma once

#include <string>

#include "platform/core/fields.h"
#include "platform/ui/ui.h"

namespace kb {

class TextField : public Component {
public:
    std::string text;
    std::string placeholder;
    int maxLength = 20;        // in characters, not bytes
    bool focused = true;
    bool masked = false;       // shows a dot for each character (a password)
    Color textColor{0.1f, 0.12f, 0.16f, 1};
    Color placeholderColor{0.45f, 0.47f, 0.52f, 1};
    static void declare(Fields<TextField>& f);

    // Replaces the text: control characters and broken UTF-8 are dropped, and
    // it is cut to maxLength characters.
    void setText(const std::string& t);
    // Takes or gives up the typing, the caret shown or not.
    void setFocused(bool on);
    // The text without blanks at either end ("" when there is nothing else).
    std::string trimmed() const;
    // True when the text holds nothing but blanks (asked every frame: makes no string).
    bool blank() const;

    // Cleans the scene-set text and shows it.
    void onCreate() override;
    // Typed text and Backspace.
    void onUpdate() override;

private:
    void show();
    // Appends what may be appended of s; true when the text changed.
    bool append(const std::string& s);
    bool eraseLast();
    double backspaceRepeatAt_ = -1;  // unscaled time of the next erase while Backspace is held
};

// The number of characters (code points) of a UTF-8 string.
size_t utf8Length(const std::string& s);

}  // namespace kb
