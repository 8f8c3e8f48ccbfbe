/*
 * Reads a level script into rows of cells and turns cells back into UTF-8 for messages. LoadLevel
 * decodes the whole resource to 16-bit characters first, so that a column is a plain index, then
 * walks it line by line and copies each row into the section named by the last header. The rows
 * and the line numbers of the floating section stay in the manager until the next load, and
 * GetFloorHeight reads from them.
 */
#include "gunner/level_manager.h"

#include "platform/core/engine.h"

namespace gunner {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// UTF-8 to 16-bit characters; each byte that does not start or continue a
// well-formed sequence becomes one U+FFFD.
std::u16string decode(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // The number of bytes that must follow this one, or -1 for a byte that cannot start a
        // sequence. For C3 A9 it is 1, and the bits 3 and 29 (hex) join to U+00E9.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // The whole sequence must lie within the text, or the loop below would read past its end.
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // ok is tested first because extra may be -1 here, which is no index into kMin. C0 80
        // decodes to 0, below the 0x80 that two bytes must reach, and is refused.
        if (ok && (cp < kMin[static_cast<size_t>(extra)] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(kReplacement);
            // Moves on by one byte only, so a good character right after a broken one is still
            // read.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Past U+FFFF a character takes two cells: U+1F600 becomes D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

bool isBlank(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The result is a view into the caller's text and lives no longer than it. Blanks inside a line
// stay as cells, but column 0 is the first character that is not blank.
std::u16string_view trim(std::u16string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && isBlank(s[a])) ++a;
    while (b > a && isBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

}  // namespace

std::string utf8(char16_t ch) {
    // Half a surrogate pair has no UTF-8 form. All other values fit in three bytes at most.
    char32_t cp = ch >= 0xD800 && ch <= 0xDFFF ? kReplacement : ch;
    std::string out;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

std::string utf8(const std::u16string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        char16_t c = line[i];
        // A surrogate pair is one character of the text.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < line.size() && line[i + 1] >= 0xDC00 && line[i + 1] <= 0xDFFF) {
            // Undoes the split made in decode: D83D DE00 gives 10000 + F400 + 200, or 1F600 (hex).
            char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (line[i + 1] - 0xDC00);
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            ++i;
        } else {
            out += utf8(c);
        }
    }
    return out;
}

void LevelManager::LoadLevel(int level) {
    // Cleared before anything can throw, so a failed load leaves no rows of the previous level.
    mFloorScript.clear();
    mCeilingScript.clear();
    mFloatingScript.clear();
    mFloatingLines.clear();
    mLevel = level;
    kb::logInfo(kb::cat("**** Loading Level ", level));

    kb::Resources& resources = kb::engine().resources();
    std::string name = kb::cat("gunner", level);
    std::string file = resources.root() + "/levels/" + name + ".txt";
    mFile = file;
    const std::string* found = resources.text(name);
    if (!found) throw LevelScriptError(file, 0, "no level script '" + name + "'");

    std::u16string text = decode(*found);
    std::erase(text, u'\r');
    std::vector<std::u16string>* section = nullptr;
    // rest and t are views into text, which must not change from here on; the rows are copied out
    // of it.
    std::u16string_view rest = text;
    // Counts skipped lines too, so the number matches the file.
    for (int line = 1;; ++line) {
        size_t end = rest.find(u'\n');
        std::u16string_view t = trim(rest.substr(0, end));
        if (!t.empty() && t.front() != u'!') {
            // A header must be the whole trimmed line in capitals; inside a section, any other
            // spelling is added as a row.
            if (t == u"[FLOOR]") section = &mFloorScript;
            else if (t == u"[CEILING]") section = &mCeilingScript;
            else if (t == u"[FLOATING]") section = &mFloatingScript;
            // Nothing has been added yet, so the sections stay empty.
            else if (!section) throw LevelScriptError(file, line, "Syntax error at " + utf8(std::u16string(t)) + ", unset section");
            else {
                section->emplace_back(t);
                // Added together with the row, so the same index fits both vectors.
                if (section == &mFloatingScript) mFloatingLines.push_back(line);
            }
        }
        // Checked after the line is handled, so a last line without a line break still counts.
        if (end == std::u16string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

int LevelManager::GetFloorHeight(int row, int col) const {
    if (row < 0 || row >= static_cast<int>(mFloorScript.size())) return 0;
    const std::u16string& line = mFloorScript[static_cast<size_t>(row)];
    // Rows may differ in length, so the column is checked against this row's own.
    if (col < 0 || col >= static_cast<int>(line.size())) return 0;
    char16_t ch = line[static_cast<size_t>(col)];
    return ch >= u'0' && ch <= u'9' ? ch - u'0' : 0;
}

}  // namespace gunner
