/*
 * Turns the text of the achievements and rivals files into checked records. Both readers go
 * through eachLine(), which drops blank and comment lines and hands on the rest with their line
 * numbers, so an error can point at its line. The readers take text, not a path; readDataFile() is
 * the part that touches the disk. The first bad line ends the reading, since bad() throws and the
 * partly filled list is lost with it. The achievement reader keeps state between lines: an
 * indented line changes the last achievement added.
 */
#include "platform/services/games_data.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/core/texts.h"

namespace kb {

namespace {

// Must throw on every path: callers go straight on after a failed check and use values that the
// check was there to guarantee.
[[noreturn]] void bad(const std::string& file, int line, const std::string& msg) {
    throw AssetError(file + ":" + std::to_string(line) + ": " + msg);
}

// Counting '\r' as blank lets files with CRLF line ends read like LF ones, since std::getline()
// leaves the '\r' at the end of the line.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The whole string must be a number, with a minus allowed: "12x", "+5", "" and a value too large
// for int64_t all give false. Read out only after a true result, because "12x" still leaves 12 in
// it.
bool wholeNumber(const std::string& s, int64_t& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// An id the service, a log line and a driver script all take as it is.
bool plainId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

// The lines of a file with their numbers, comments and blank lines left out.
template <class Fn>
void eachLine(const std::string& text, Fn fn) {
    std::istringstream in(text);
    std::string raw;
    int n = 0;
    while (std::getline(in, raw)) {
        // Skipped lines count too, so the number matches the one an editor shows.
        ++n;
        // A UTF-8 byte order mark would otherwise stick to the first word, or hide a '#' that
        // starts the file.
        if (n == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        std::string t = trim(raw);
        if (t.empty() || t[0] == '#') continue;
        // raw goes along because trimming removes the indentation by which readAchievements()
        // tells its lines apart.
        fn(n, raw, t);
    }
}

// "m:ss.mmm" (also "m:ss" and "m:ss.s") in milliseconds; false when it is not one.
bool timeValue(const std::string& s, int64_t& ms) {
    size_t colon = s.find(':');
    if (colon == std::string::npos) return false;
    int64_t minutes, seconds, fraction = 0;
    std::string sec = s.substr(colon + 1), frac;
    if (size_t dot = sec.find('.'); dot != std::string::npos) {
        frac = sec.substr(dot + 1);
        sec = sec.substr(0, dot);
        if (frac.empty() || frac.size() > 3) return false;
    }
    // The seconds need exactly two characters: "1:05" passes, "1:5" does not.
    if (!wholeNumber(s.substr(0, colon), minutes) || sec.size() != 2 || !wholeNumber(sec, seconds)) return false;
    if (!frac.empty() && !wholeNumber(frac, fraction)) return false;
    // Scales the fraction to thousandths. For "1:05.2" it goes from 2 to 200, and the result is (1
    // * 60 + 5) * 1000 + 200 = 65200.
    for (size_t i = frac.size(); i < 3; ++i) fraction *= 10;
    // The tests for negatives are needed because wholeNumber() accepts a minus sign.
    if (minutes < 0 || minutes > 999 || seconds < 0 || seconds > 59 || fraction < 0) return false;
    ms = (minutes * 60 + seconds) * 1000 + fraction;
    return true;
}

}  // namespace

std::string readDataFile(const std::string& path) {
    // A folder opens and reads as nothing.
    std::error_code ec;
    // With an error_code this test does not throw; a path that does not exist gives false and is
    // reported by the failed open below.
    if (std::filesystem::is_directory(path, ec)) throw AssetError(path + ":0: is a folder, not a data file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw AssetError(path + ":0: cannot open the file");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<AchievementDef> readAchievements(const std::string& text, const std::string& file, AchievementEventCheck checkEvent) {
    const std::vector<std::string>& codes = languageCodes();
    std::vector<AchievementDef> out;
    // A block is finished when the next starts or the file ends: then every language must be there.
    auto finish = [&] {
        if (out.empty()) return;
        const AchievementDef& a = out.back();
        // An empty title means the language's line has not been seen, which works because a line
        // with an empty title is refused below. The error names the line where the block starts,
        // as a missing line has no number.
        for (size_t i = 0; i < codes.size(); ++i)
            if (a.title[i].empty()) bad(file, a.line, cat("achievement ", a.id, " has no ", codes[i], " text"));
    };
    eachLine(text, [&](int n, const std::string& raw, const std::string& t) {
        std::vector<std::string> w = words(t);
        const bool indented = blank(raw[0]);
        if (!indented) {
            if (w[0] != "achievement") bad(file, n, "expected 'achievement ID EVENT', found '" + w[0] + "'");
            if (w.size() < 3) bad(file, n, "expected 'achievement ID EVENT [ARGS]'");
            if (!plainId(w[1])) bad(file, n, "'" + w[1] + "' is not an id (letters, digits, _ and -, at most 64)");
            for (const auto& a : out)
                if (a.id == w[1]) bad(file, n, cat("achievement ", w[1], " is defined twice (first on line ", a.line, ")"));
            // An event the game cannot read would never unlock it.
            if (checkEvent)
                if (std::string why = checkEvent({w.begin() + 2, w.end()}); !why.empty())
                    bad(file, n, cat("achievement ", w[1], ": ", why));
            // Has to come before push_back(), while out.back() is still the previous block. The
            // last block is checked by the call after the loop.
            finish();
            AchievementDef a;
            a.id = w[1];
            a.event.assign(w.begin() + 2, w.end());
            // One slot per language, so that index i here and in description stands for codes[i].
            a.title.assign(codes.size(), "");
            a.description.assign(codes.size(), "");
            a.line = n;
            out.push_back(std::move(a));
            return;
        }
        if (out.empty()) bad(file, n, "an indented line must belong to an 'achievement' line above it");
        AchievementDef& a = out.back();
        if (w[0] == "steps") {
            int64_t steps;
            if (w.size() != 2 || !wholeNumber(w[1], steps) || steps < 1 || steps > 1000000)
                bad(file, n, "expected 'steps N', N from 1 to 1000000");
            // The cast cannot overflow, as the check above limits steps to 1000000.
            a.steps = static_cast<int>(steps);
            return;
        }
        const auto at = std::find(codes.begin(), codes.end(), w[0]);
        if (at == codes.end()) {
            std::string list;
            for (size_t i = 0; i < codes.size() && i < 2; ++i) list += codes[i] + ", ";
            bad(file, n, "expected 'steps N' or a language code (" + list + "...), found '" + w[0] + "'");
        }
        const int col = static_cast<int>(at - codes.begin());
        const std::string rest = trim(t.substr(w[0].size()));
        // The first bar splits the line, and later ones stay in the description: "First win | Win
        // a race" gives the title "First win" and the description "Win a race".
        size_t bar = rest.find('|');
        if (bar == std::string::npos) bad(file, n, "expected 'CODE TITLE | DESCRIPTION'");
        std::string title = trim(rest.substr(0, bar)), description = trim(rest.substr(bar + 1));
        if (title.empty() || description.empty()) bad(file, n, "the title and the description must not be empty");
        auto i = static_cast<size_t>(col);
        if (!a.title[i].empty()) bad(file, n, cat("achievement ", a.id, " has two ", w[0], " lines"));
        a.title[i] = title;
        a.description[i] = description;
    });
    finish();
    return out;
}

std::vector<RivalTime> readRivals(const std::string& text, const std::string& file, int levels) {
    std::vector<RivalTime> out;
    eachLine(text, [&](int n, const std::string&, const std::string& t) {
        std::vector<std::string> w = words(t);
        if (w.size() < 3) bad(file, n, "expected 'LEVEL TIME PLAYER'");
        int64_t level;
        if (!wholeNumber(w[0], level) || level < 1 || level > levels)
            bad(file, n, cat("'", w[0], "' is not a level from 1 to ", levels));
        RivalTime r;
        r.level = static_cast<int>(level);
        if (!timeValue(w[1], r.value)) bad(file, n, "'" + w[1] + "' is not a time like 1:05.250");
        // The name is cut from the line, not taken from the words, so its inner spaces survive: "3
        // 1:05.250 Ann Lee" gives "Ann Lee". The search cannot match inside the level, which has
        // no colon.
        size_t at = t.find(w[1]) + w[1].size();
        r.player = trim(t.substr(at));
        // Bytes, not letters: in UTF-8 an accented letter takes two or more.
        if (r.player.size() > 40) bad(file, n, "the player's name is longer than 40 bytes");
        for (const RivalTime& o : out)
            if (o.level == r.level && o.player == r.player) bad(file, n, cat(r.player, " has a second time on level ", level));
        out.push_back(std::move(r));
    });
    return out;
}

}  // namespace kb
