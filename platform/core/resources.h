// The game's files by name, each read once and kept for the engine's life, all
// under one root (the assets directory):
//   sprite NAME   sprites/NAME.shape   (format: render.h)
//   clip NAME     sounds/NAME.wav      (16-bit or 8-bit PCM)
//   text NAME     levels/NAME.txt      (plain text, as it is on disk)
//   texture NAME  textures/NAME.ppm    (binary PPM: render3d.h)
// What is handed out stays where it is until the engine goes.
#pragma once

#include <memory>
#include <string>

namespace kb {

struct ShapeMesh;
struct AudioClip;
struct TextureImage;

class Resources {
public:
    explicit Resources(std::string root);
    ~Resources();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    // The folder every name is looked up under.
    const std::string& root() const { return root_; }

    // A sprite, read on first use. Throws FieldError "PATH:LINE: message" when the
    // file is missing or bad (asked again, it is read again).
    const ShapeMesh& sprite(const std::string& name);
    // A sound, read on first use; null when missing or unreadable, with one error
    // line the first time only.
    const AudioClip* clip(const std::string& name);
    // A text resource (a level script), read on first use; null when there is no
    // such file (looked for again on the next call), or with one error line when it
    // cannot be read.
    const std::string* text(const std::string& name);
    // A texture of the 3D pass, read on first use; null when missing or bad, with
    // one error line ("PATH:LINE: message") the first time only.
    const TextureImage* texture(const std::string& name);

private:
    struct Cache;
    std::string root_;
    std::unique_ptr<Cache> cache_;
};

}  // namespace kb
