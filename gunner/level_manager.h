// The level script loader of the Gunner mode: reads the text resource
// "gunner<N>" (assets/levels/gunnerN.txt) into its "[FLOOR]", "[CEILING]" and
// "[FLOATING]" sections.
//
// Script format, one line at a time, each trimmed of blanks at both ends:
//   (empty)                  skipped
//   ! comment                skipped
//   [FLOOR] [CEILING] [FLOATING]   the section the following lines go to
//   anything else            one row of cells, one cell per character, added
//                            to the end of the current section
// Carriage returns are ignored. Sections may repeat and interleave. The last
// line of a section is row 0, nearest to world z = 0. The text is UTF-8; a cell
// is one 16-bit character of it (a byte that is not UTF-8 reads as U+FFFD).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace gunner {

// A level script that cannot be loaded: what() is the game's own message
// ("Syntax error at 112, unset section"); resource and line say where.
struct LevelScriptError : std::runtime_error {
    LevelScriptError(std::string resource_, int line_, const std::string& message)
        : std::runtime_error(message), resource(std::move(resource_)), line(line_) {}
    std::string resource;  // the file of the text resource
    int line;              // 1 for the first line; 0 when the resource is missing
    // "RESOURCE:LINE: message", the form of every bad-input line of the game.
    std::string where() const { return resource + ":" + std::to_string(line) + ": " + what(); }
};

class LevelManager {
public:
    // The level whose script was loaded last; -1 until the first load.
    int mLevel = -1;
    std::vector<std::u16string> mFloorScript, mCeilingScript, mFloatingScript;
    // Where the level script was read from, and the line of that file each
    // line of the floating section stands on (1 for the first), for messages
    // about the path.
    std::string mFile;
    std::vector<int> mFloatingLines;

    // Loads the script of level into the three sections (replacing what was
    // there), logging "**** Loading Level N". Throws LevelScriptError on a data
    // line before any header or when the resource is missing; the sections are
    // then empty and Level() already holds the new number.
    void LoadLevel(int level);
    // The digit ("0" to "9") at column col of the floor line row, counted from
    // the top of the floor section; 0 for any other character or a cell past
    // the section's end.
    int GetFloorHeight(int row, int col) const;

    // Copies of the sections, for callers that reverse or change them.
    std::vector<std::u16string> FloorScript() const { return mFloorScript; }
    std::vector<std::u16string> CeilingScript() const { return mCeilingScript; }
    std::vector<std::u16string> FloatingScript() const { return mFloatingScript; }
    int Level() const { return mLevel; }
    const std::string& File() const { return mFile; }
    // The line of the file the floating section's line index (counted from the
    // top of the section) stands on; 0 for an index it does not have.
    int FloatingLine(int index) const {
        return index >= 0 && index < static_cast<int>(mFloatingLines.size()) ? mFloatingLines[static_cast<size_t>(index)] : 0;
    }
};

// One cell character as UTF-8, for log lines (a lone surrogate gives U+FFFD).
std::string utf8(char16_t ch);
// A line of cells as UTF-8.
std::string utf8(const std::u16string& line);

}  // namespace gunner
