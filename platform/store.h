// The settings store: one namespace of int, float and string keys that persist
// across runs. Missing keys read 0, 0.0 and "". Every write is committed before
// the call returns, so a crash loses nothing already written.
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
    // deleted), reported in one error line, and replaced by a fresh store.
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
    // Every key, sorted.
    virtual std::vector<Entry> entries() const = 0;
    // Where the store lives, and where a corrupt file was moved (empty if none).
    virtual const std::string& path() const = 0;
    virtual const std::string& setAside() const = 0;
};

}  // namespace kb
