/*
 * Turns indented scene text into a tree of plain specs. It checks the syntax only: component
 * types, field names and prefab names are stored as text and not looked up. Each line is split
 * into words, and the first word decides whether it opens an object, adds to one, or continues the
 * statement above. Two things carry over between lines: a stack of open objects, from which the
 * indent picks the owner, and a pointer to the last statement's field list. The first error
 * throws, so a half-read scene is never returned.
 */
#include "platform/core/scene_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/engine.h"

namespace kb {

namespace {

[[noreturn]] void fail(const std::string& file, int line, const std::string& msg) {
    throw AssetError(file + ":" + std::to_string(line) + ": " + msg);
}

// Splits a statement into words; "key=value" words keep their key, quoted values
// lose their quotes (\" and \\ escape, \n is a line break).
std::vector<std::string> words(const std::string& s, const std::string& file, int line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size()) break;
        std::string w;
        // A quote may open in the middle of a word, and blanks inside it do not end the word:
        // text="Tap to start" becomes the one word text=Tap to start.
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') {
            if (s[i] == '"') {
                ++i;
                bool closed = false;
                while (i < s.size()) {
                    char c = s[i++];
                    if (c == '"') { closed = true; break; }
                    if (c == '\\' && i < s.size()) {
                        char e = s[i++];
                        w += e == 'n' ? '\n' : e;
                    } else {
                        w += c;
                    }
                }
                if (!closed) fail(file, line, "unclosed quote");
            } else {
                w += s[i++];
            }
        }
        out.push_back(std::move(w));
    }
    return out;
}

FieldSpec keyValue(const std::string& w, const std::string& file, int line) {
    // Splits at the first '=', so the value may hold more of them: text=a=b gives text and a=b. An
    // empty value passes, an empty name does not.
    size_t eq = w.find('=');
    if (eq == std::string::npos || eq == 0) fail(file, line, "expected name=value, found '" + w + "'");
    return {w.substr(0, eq), w.substr(eq + 1), line, {}};
}

// Adds a value to its statement's list: a statement names each field once
// (which of two values was meant cannot be told).
void addValue(std::vector<FieldSpec>& list, FieldSpec kv, const std::string& file) {
    for (const FieldSpec& had : list)
        if (had.name == kv.name)
            fail(file, kv.line, "'" + kv.name + "' is given twice (first on line " + std::to_string(had.line) + ")");
    list.push_back(std::move(kv));
}

}  // namespace

SceneSpec parseSceneText(const std::string& text, const std::string& file) {
    SceneSpec scene;
    scene.file = file;
    struct Open { int indent; ObjectSpec* obj; };
    std::vector<Open> stack;
    std::vector<FieldSpec>* lastFields = nullptr;  // where continuation lines go
    int lastIndent = -1;

    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        // A byte-order mark some editors put at the start is not part of the text.
        if (line == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        // parseSceneFile reads in binary and getline removes only the line feed, so a CRLF line
        // still ends in a carriage return, which the control character check below would refuse.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        size_t indent = raw.find_first_not_of(" \t");
        if (indent == std::string::npos || raw[indent] == '#') continue;
        // A stray control byte (a NUL from a damaged file, say) would cut names,
        // paths and messages short.
        for (unsigned char c : raw)
            if (c < 0x20 && c != '\t') {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02x", c);
                fail(file, line, std::string("a control character (byte ") + hex + ") in the text");
            }
        // Without a tab, find gives npos, which is larger than indent, so only a tab ahead of the
        // first word fails; tabs between words are fine.
        if (raw.find('\t') < indent) fail(file, line, "indent with spaces, not tabs");
        auto w = words(raw.substr(indent), file, line);
        if (w.empty()) continue;
        int ind = static_cast<int>(indent);

        if (w[0].find('=') != std::string::npos) {  // continuation
            // lastIndent is that of the statement, not of the previous continuation line: after a
            // component at indent 4, lines at 6, 6 and 5 all belong to it.
            if (!lastFields || ind <= lastIndent) fail(file, line, "'" + w[0] + "' belongs to no statement above it");
            for (auto& x : w) addValue(*lastFields, keyValue(x, file, line), file);
            continue;
        }
        while (!stack.empty() && stack.back().indent >= ind) stack.pop_back();
        // Whatever is still open has a smaller indent than this line. With objects open at 0 and
        // 2, a line at 2 closes the second and belongs to the first.
        ObjectSpec* owner = stack.empty() ? nullptr : stack.back().obj;

        if (w[0] == "object") {
            if (w.size() < 2 || w[1].find('=') != std::string::npos) fail(file, line, "object needs a name");
            // The stack holds the new object's ancestors, so with a limit of 64 the 64th level is
            // accepted and the 65th refused.
            if (static_cast<int>(stack.size()) >= kMaxObjectDepth)
                fail(file, line, "objects nest more than " + std::to_string(kMaxObjectDepth) + " deep");
            ObjectSpec o;
            o.name = w[1];
            o.file = file;
            o.line = line;
            for (size_t i = 2; i < w.size(); ++i) {
                FieldSpec kv = keyValue(w[i], file, line);
                if (kv.name == "prefab") {
                    if (!o.prefab.empty()) fail(file, line, "'prefab' is given twice");
                    o.prefab = kv.value;
                } else {
                    addValue(o.props, std::move(kv), file);
                }
            }
            auto& list = owner ? owner->children : scene.roots;
            list.push_back(std::move(o));
            // The push may have moved the list's elements, but earlier siblings were already
            // popped from the stack, so no open pointer refers to them. The address is valid only
            // when taken after the push.
            stack.push_back({ind, &list.back()});
            lastFields = &list.back().props;
        } else if (w[0] == "component") {
            if (!owner) fail(file, line, "component outside an object");
            if (w.size() < 2 || w[1].find('=') != std::string::npos) fail(file, line, "component needs a type");
            ComponentSpec c{w[1], {}, line, {}};
            for (size_t i = 2; i < w.size(); ++i) addValue(c.fields, keyValue(w[i], file, line), file);
            owner->components.push_back(std::move(c));
            // Points at the stored element, since c was moved from and ends with this block.
            lastFields = &owner->components.back().fields;
        } else if (w[0] == "set") {
            if (!owner) fail(file, line, "set outside an object");
            if (owner->prefab.empty()) fail(file, line, "set is only for objects made from a prefab");
            if (w.size() < 2 || w[1].find('=') != std::string::npos) fail(file, line, "set needs a path");
            SetSpec st{w[1], {}, line};
            for (size_t i = 2; i < w.size(); ++i) addValue(st.fields, keyValue(w[i], file, line), file);
            owner->sets.push_back(std::move(st));
            lastFields = &owner->sets.back().fields;
        } else {
            fail(file, line, "unknown statement '" + w[0] + "' (expected object, component or set)");
        }
        lastIndent = ind;
    }
    return scene;
}

SceneSpec parseSceneFile(const std::string& path) {
    // A folder opens and reads as nothing: it would load as an empty scene.
    std::error_code ec;
    // A missing path gives false here rather than throwing, and the failed open below reports it.
    if (std::filesystem::is_directory(path, ec)) throw AssetError(path + ":0: is a folder, not a file");
    std::ifstream f(path, std::ios::binary);
    if (!f) throw AssetError(path + ":0: cannot open file");
    std::stringstream ss;
    ss << f.rdbuf();
    return parseSceneText(ss.str(), path);
}

}  // namespace kb
