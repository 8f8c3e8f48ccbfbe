// The settings store: one namespace of int, float and string keys that persist
// across runs. Missing keys read 0, 0.0 and "". Every write is committed before
// the call returns, so a crash loses nothing already written; a write that meets
// another program's lock instead waits in memory (reads already see it) and is
// tried again each frame and once more at close, so the game never waits on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kb {

class Store {
public:
    enum class Type { Int, Float, String };
    struct Entry {
        std::string key;
        Type type;
        std::string value;  // as text: "3", "12.5", "no"
    };

    // Opens (or creates) the store at path; ":memory:" keeps it in memory.
    // A file that cannot be opened or is corrupt is renamed aside (never
    // deleted), reported in one error line, and replaced by a fresh store. A file
    // this process may only read is used as it is, its changes kept in memory
    // for the run, and said so in one error line.
    static std::unique_ptr<Store> open(const std::string& path);
    virtual ~Store() = default;

    virtual int getInt(const std::string& key) const = 0;
    virtual float getFloat(const std::string& key) const = 0;
    virtual std::string getString(const std::string& key) const = 0;
    virtual bool has(const std::string& key) const = 0;
    virtual void setInt(const std::string& key, int value) = 0;
    virtual void setFloat(const std::string& key, float value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void remove(const std::string& key) = 0;
    // Stores value unless the key holds an int at least as large (a key of another
    // type is replaced), in one step no other process can come between; true when
    // value was stored. For maxima such as progress, which must never go down.
    virtual bool raiseInt(const std::string& key, int value) = 0;
    // Stores value when the key is missing, holds another type, holds a float
    // below ignoreBelow (counted as none) or one not below value, in one step no
    // other process can come between; true when value was stored. For best times.
    virtual bool lowerFloat(const std::string& key, float value, float ignoreBelow) = 0;
    // A best time and the name of what goes with it (its replay's file), one
    // record under two keys: stores value under key by lowerFloat's rule and,
    // in the same transaction, the string name under nameKey ("" removes it,
    // except where key already held exactly value: a time kept as it was keeps
    // its name). Both change or neither, and no other process can come between.
    // True when value was stored; previous, when given, gets the name that
    // nameKey gave up ("" when it gave none up, and while the change waits on
    // another program's lock).
    virtual bool lowerFloatWith(const std::string& key, float value, float ignoreBelow, const std::string& nameKey,
                                const std::string& name, std::string* previous) = 0;
    // Called by the engine at the end of every frame: writes waiting on another
    // program's lock are tried again. Costs nothing when none wait.
    virtual void retryPending() = 0;
    // Some changes wait in memory on another program's lock (what they will
    // find when they land is not known yet).
    virtual bool waiting() const = 0;
    // Every key, sorted.
    virtual std::vector<Entry> entries() const = 0;
    // Where the store lives, and where a corrupt file was moved (empty if none).
    virtual const std::string& path() const = 0;
    virtual const std::string& setAside() const = 0;
};

}  // namespace kb
