// Sound: clips loaded from assets/sounds/NAME.wav (16-bit PCM), audio sources
// on scene objects, and the backend that plays them (OpenAL Soft in the window,
// a silent recorder headless or when no device opens).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fields.h"

namespace kb {

struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    int channels = 1;
    std::vector<int16_t> samples;  // interleaved
    float seconds() const { return samples.empty() ? 0.f : float(samples.size()) / float(channels * sampleRate); }
};

// Loads assets/sounds/NAME.wav once; null (and one error line) when missing or unreadable.
const AudioClip* loadClip(const std::string& name);
// Parses a WAV image; false on anything but 8/16-bit PCM.
bool parseWav(const std::vector<uint8_t>& bytes, AudioClip& out);

// One thing the backend was asked to make audible (kept by the recorder).
struct PlayRecord {
    double time;          // unscaled seconds
    std::string source;   // the source object's name
    std::string clip;
    float volume;
    float pitch;
    bool oneShot;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual int createVoice() = 0;
    virtual void destroyVoice(int voice) = 0;
    virtual void play(int voice, const AudioClip& clip, bool loop) = 0;
    virtual void playOneShot(int voice, const AudioClip& clip, float volume) = 0;
    virtual void stop(int voice) = 0;
    virtual void setVolume(int voice, float volume) = 0;
    virtual void setPitch(int voice, float pitch) = 0;
    virtual bool playing(int voice) const = 0;
    // Called once per frame (streams, cleanup of finished one-shots).
    virtual void update() {}
    // Name of the source object for the recorder; the engine sets it at creation.
    virtual void label(int /*voice*/, const std::string& /*name*/) {}
};

// Silent backend that remembers what it was asked to play.
class RecordingAudio : public AudioBackend {
public:
    int createVoice() override;
    void destroyVoice(int voice) override;
    void play(int voice, const AudioClip& clip, bool loop) override;
    void playOneShot(int voice, const AudioClip& clip, float volume) override;
    void stop(int voice) override;
    void setVolume(int voice, float volume) override;
    void setPitch(int voice, float pitch) override;
    bool playing(int voice) const override;
    void label(int voice, const std::string& name) override;

    const std::vector<PlayRecord>& played() const { return played_; }
    void clear() { played_.clear(); }

private:
    struct Voice { std::string name; float volume = 1, pitch = 1; bool looping = false, alive = false; double endsAt = 0; };
    std::vector<Voice> voices_;
    std::vector<PlayRecord> played_;
};

// Opens OpenAL Soft; null when no device can be opened (the caller falls back to silence).
std::unique_ptr<AudioBackend> openOpenAL();

class AudioSource : public Component {
public:
    std::string clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnCreate = false;
    static void declare(Fields<AudioSource>& f);

    void play();
    void stop();
    void playOneShot(const std::string& clipName, float volumeScale);
    bool playing() const;
    void setVolume(float v);
    void setPitch(float p);

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    int voice_ = -1;
    bool wantPlaying_ = false;
};

}  // namespace kb
