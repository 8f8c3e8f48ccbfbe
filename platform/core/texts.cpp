/*
 * Holds the game's languages and texts in one process-wide table and looks texts up by id and
 * language. The game fills the table through setLanguages and addText. text() reads the player's
 * code from the store and hands it to textIn(), which maps it to a column, picks the matching pair
 * and fills in the argument. Missing data gives the fallback language or the id, not an error.
 */
#include "platform/core/texts.h"

#include <map>

#include "platform/core/engine.h"
#include "platform/store/store.h"

namespace kb {

namespace {

struct Tables {
    std::vector<std::string> codes;
    std::string fallback;
    std::string settingKey;
    // std::less<> lets find() take a string_view without building a std::string for each lookup.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>> texts;
};

// Built on first use, so texts can be added even while other globals are still being initialised.
Tables& tables() {
    static Tables t;
    return t;
}

const std::string* find(const std::vector<std::pair<std::string, std::string>>& row, std::string_view code) {
    for (const auto& [c, t] : row)
        if (c == code) return &t;
    return nullptr;
}

}  // namespace

void setLanguages(std::vector<std::string> codes, std::string fallback, std::string settingKey) {
    Tables& t = tables();
    t.codes = std::move(codes);
    t.fallback = std::move(fallback);
    t.settingKey = std::move(settingKey);
}

const std::vector<std::string>& languageCodes() { return tables().codes; }

// One pass finds the code and notes the fallback's place on the way: with codes en, de, fr and
// fallback de, "fr" gives 2 and "xx" gives 1.
int languageColumn(std::string_view code) {
    const Tables& t = tables();
    int fallback = 0;
    for (size_t i = 0; i < t.codes.size(); ++i) {
        if (t.codes[i] == code) return static_cast<int>(i);
        if (t.codes[i] == t.fallback) fallback = static_cast<int>(i);
    }
    return fallback;
}

std::string storedLanguage() {
    const Tables& t = tables();
    if (t.settingKey.empty() || !Engine::exists()) return "";
    return Engine::get().store().getString(t.settingKey);
}

int languageColumn() { return languageColumn(storedLanguage()); }

void addText(std::string id, std::vector<std::pair<std::string, std::string>> texts) {
    tables().texts[std::move(id)] = std::move(texts);
}

bool hasText(std::string_view id) { return tables().texts.find(id) != tables().texts.end(); }

std::string textIn(std::string_view code, std::string_view id, std::string_view arg) {
    const Tables& t = tables();
    std::string out;
    if (auto it = t.texts.find(id); it != t.texts.end()) {
        // The player's language when it is one of the game's, else the fallback.
        const int column = languageColumn(code);
        // Without languages the column is 0 and codes is empty, so the bound check keeps the index
        // in range.
        const std::string& in = column < static_cast<int>(t.codes.size()) ? t.codes[static_cast<size_t>(column)] : t.fallback;
        if (const std::string* s = find(it->second, in)) out = *s;
        else if (const std::string* f = find(it->second, t.fallback)) out = *f;
        else out = std::string(id);
    } else {
        out = std::string(id);
    }
    // Only the first "{}" is replaced, and an arg that itself contains "{}" is not expanded again.
    if (size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, arg);
    return out;
}

std::string text(std::string_view id, std::string_view arg) { return textIn(storedLanguage(), id, arg); }

}  // namespace kb
