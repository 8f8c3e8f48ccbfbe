/*
 * Loads sprites, sounds, level texts and textures on first request and serves later requests from
 * memory. The four lookups share one pattern: search the map for the name, and on a miss read the
 * file and store the result under that name. They differ in what a failure leaves behind: a failed
 * sprite throws and stores no entry, while a failed clip or texture stores a null that answers
 * later calls without touching the disk.
 */
#include "platform/core/resources.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "platform/audio/audio.h"
#include "platform/core/fields.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "platform/render/render3d.h"

namespace kb {

// Node-based maps: an entry never moves once made, so what was handed out stays valid.
struct Resources::Cache {
    std::unordered_map<std::string, std::unique_ptr<ShapeMesh>> sprites;
    std::unordered_map<std::string, std::unique_ptr<AudioClip>> clips;  // null: missing, reported once
    std::unordered_map<std::string, std::unique_ptr<std::string>> texts;  // null: unreadable, reported once
    std::unordered_map<std::string, std::unique_ptr<TextureImage>> textures;  // null: missing or bad, reported once
};

Resources::Resources(std::string root) : root_(std::move(root)), cache_(std::make_unique<Cache>()) {}

// Defined here because unique_ptr needs the full Cache type to delete it, and the header only
// declares it.
Resources::~Resources() = default;

const ShapeMesh& Resources::sprite(const std::string& name) {
    auto it = cache_->sprites.find(name);
    if (it != cache_->sprites.end()) return *it->second;
    std::string path = root_ + "/sprites/" + name + ".shape";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FieldError(path + ":0: no sprite named '" + name + "' (the file cannot be read)");
    std::stringstream text;
    text << in.rdbuf();
    // Parsing comes before emplace, so a throw leaves no entry; that is why a hit above is
    // dereferenced without a null check.
    auto mesh = std::make_unique<ShapeMesh>(parseShape(text.str(), path));
    mesh->name = name;
    return *cache_->sprites.emplace(name, std::move(mesh)).first->second;
}

const AudioClip* Resources::clip(const std::string& name) {
    auto it = cache_->clips.find(name);
    if (it != cache_->clips.end()) return it->second.get();
    return cache_->clips.emplace(name, readClipFile(root_ + "/sounds/" + name + ".wav", name)).first->second.get();
}

const std::string* Resources::text(const std::string& name) {
    auto it = cache_->texts.find(name);
    if (it != cache_->texts.end()) return it->second.get();
    std::string path = root_ + "/levels/" + name + ".txt";
    std::error_code ec;
    // Returning before emplace leaves no entry, so a file added later is found. With ec, a failed
    // query gives false instead of throwing, and so also ends here without a log line.
    if (!std::filesystem::exists(path, ec)) return nullptr;
    std::unique_ptr<std::string> text;
    std::ifstream in(path, std::ios::binary);
    if (!std::filesystem::is_regular_file(path, ec) || !in) {
        logError(path + ": text resource '" + name + "' cannot be read");
    } else {
        std::stringstream ss;
        ss << in.rdbuf();
        if (in.bad()) logError(path + ": text resource '" + name + "' cannot be read (read error)");
        else text = std::make_unique<std::string>(ss.str());
    }
    return cache_->texts.emplace(name, std::move(text)).first->second.get();
}

const TextureImage* Resources::texture(const std::string& name) {
    auto it = cache_->textures.find(name);
    if (it != cache_->textures.end()) return it->second.get();
    std::string path = root_ + "/textures/" + name + ".ppm";
    std::unique_ptr<TextureImage> image;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logError(path + ":0: no texture named '" + name + "' (the file cannot be read)");
    } else {
        std::stringstream bytes;
        bytes << in.rdbuf();
        try {
            image = std::make_unique<TextureImage>(parseTexture(bytes.str(), path));
            // When parseTexture throws, the assignment is not reached, so image is still null when
            // it is stored below.
            image->name = name;
        } catch (const FieldError& e) {
            logError(e.what());
        }
    }
    return cache_->textures.emplace(name, std::move(image)).first->second.get();
}

}  // namespace kb
