// Sound out loud through OpenAL Soft: one AL source per voice, clips uploaded
// once into AL buffers, and a small pool of extra sources for one-shots.
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>

#include "platform/audio/audio.h"
#include "platform/core/log.h"

namespace kb {
namespace {

// Enough for a crash, a pickup and a few interface ticks at once.
constexpr size_t kOneShotSources = 12;
// AL wants a pitch above zero; past a few octaves nothing useful is heard.
constexpr float kMinPitch = 0.01f, kMaxPitch = 8.f;

class OpenALAudio final : public AudioBackend {
public:
    OpenALAudio(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
        // The game's sounds are not placed in space: everything plays at the listener.
        alDistanceModel(AL_NONE);
        alListenerf(AL_GAIN, 1.f);
        for (auto& s : shots_) {
            alGenSources(1, &s.source);
            setupSource(s.source);
        }
        alGetError();
    }

    ~OpenALAudio() override {
        for (auto& v : voices_)
            if (v.alive) deleteSource(v.source);
        for (auto& s : shots_) deleteSource(s.source);
        for (auto& [clip, b] : buffers_) alDeleteBuffers(1, &b.buffer);
        for (ALuint b : retired_) alDeleteBuffers(1, &b);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    void stop(int voice) override {
        if (Voice* v = find(voice); v && v->source) alSourceStop(v->source);
    }

    bool playing(int voice) const override {
        if (voice < 0 || static_cast<size_t>(voice) >= voices_.size()) return false;
        const Voice& v = voices_[static_cast<size_t>(voice)];
        if (!v.alive || !v.source) return false;
        ALint state = AL_STOPPED;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }

    void update() override {
        // Finished one-shots give their source back to the pool.
        for (auto& s : shots_) {
            if (!s.busy) continue;
            ALint state = AL_STOPPED;
            alGetSourcei(s.source, AL_SOURCE_STATE, &state);
            if (state != AL_PLAYING) {
                alSourcei(s.source, AL_BUFFER, 0);
                s.busy = false;
            }
        }
    }

protected:
    int openVoice() override {
        ALuint source = 0;
        alGetError();
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) {
            logError("audio: OpenAL could not create another source; this sound stays silent");
            source = 0;
        }
        setupSource(source);
        for (size_t i = 0; i < voices_.size(); ++i)
            if (!voices_[i].alive) {
                voices_[i] = Voice{source, true};
                return static_cast<int>(i);
            }
        voices_.push_back(Voice{source, true});
        return static_cast<int>(voices_.size() - 1);
    }

    void closeVoice(int voice) override {
        Voice* v = find(voice);
        if (!v) return;
        // One-shots it started ring out: a collected pickup's chime outlives the pickup.
        deleteSource(v->source);
        *v = Voice{};
    }

    bool startClip(int voice, const AudioClip& clip, bool loop) override {
        Voice* v = find(voice);
        ALuint buffer = bufferFor(clip);
        if (!v || !v->source || !buffer) return false;
        alSourceStop(v->source);
        alSourcei(v->source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        alSourcePlay(v->source);
        return true;
    }

    bool startOneShot(int voice, const AudioClip& clip, float volume) override {
        Voice* v = find(voice);
        ALuint buffer = bufferFor(clip);
        if (!v || !buffer) return false;
        Shot& s = freeShot();
        ALfloat pos[3] = {0, 0, 0};
        if (v->source) alGetSourcefv(v->source, AL_POSITION, pos);
        alSourceStop(s.source);
        alSourcei(s.source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcefv(s.source, AL_POSITION, pos);
        alSourcef(s.source, AL_PITCH, alPitch(pitchOf(voice)));
        alSourcef(s.source, AL_GAIN, std::max(volume, 0.f));
        alSourcePlay(s.source);
        s.busy = true;
        s.started = ++shotCounter_;
        return true;
    }

    void applyVolume(int voice, float volume) override {
        if (Voice* v = find(voice); v && v->source) alSourcef(v->source, AL_GAIN, std::max(volume, 0.f));
    }

    void applyPitch(int voice, float pitch) override {
        if (Voice* v = find(voice); v && v->source) alSourcef(v->source, AL_PITCH, alPitch(pitch));
    }

private:
    struct Voice {
        ALuint source = 0;
        bool alive = false;
    };
    struct Shot {
        ALuint source = 0;
        bool busy = false;
        unsigned long started = 0;
    };
    struct Buffer {
        ALuint buffer = 0;
        const int16_t* data = nullptr;
        size_t count = 0;
    };

    static float alPitch(float pitch) { return std::clamp(pitch, kMinPitch, kMaxPitch); }

    Voice* find(int voice) {
        if (voice < 0 || static_cast<size_t>(voice) >= voices_.size()) return nullptr;
        Voice& v = voices_[static_cast<size_t>(voice)];
        return v.alive ? &v : nullptr;
    }

    static void setupSource(ALuint source) {
        if (!source) return;
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0, 0, 0);
    }

    static void deleteSource(ALuint source) {
        if (!source) return;
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
    }

    // A free pool source, or the one-shot that started longest ago.
    Shot& freeShot() {
        Shot* oldest = &shots_[0];
        for (auto& s : shots_) {
            if (!s.busy) return s;
            if (s.started < oldest->started) oldest = &s;
        }
        return *oldest;
    }

    // Uploads a clip the first time it is played; 0 if it cannot be.
    ALuint bufferFor(const AudioClip& clip) {
        if (clip.samples.empty() || (clip.channels != 1 && clip.channels != 2)) return 0;
        auto it = buffers_.find(&clip);
        if (it != buffers_.end()) {
            if (it->second.data == clip.samples.data() && it->second.count == clip.samples.size())
                return it->second.buffer;
            // The clip's samples changed under us; sources may still hold the old buffer.
            retired_.push_back(it->second.buffer);
            buffers_.erase(it);
        }
        alGetError();
        ALuint b = 0;
        alGenBuffers(1, &b);
        alBufferData(b, clip.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, clip.samples.data(),
                     static_cast<ALsizei>(clip.samples.size() * sizeof(int16_t)), clip.sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            logError(cat("audio: OpenAL refused the sound '", clip.name, "'"));
            alDeleteBuffers(1, &b);
            b = 0;
        }
        buffers_[&clip] = Buffer{b, clip.samples.data(), clip.samples.size()};
        return b;
    }

    ALCdevice* device_;
    ALCcontext* context_;
    std::vector<Voice> voices_;
    std::array<Shot, kOneShotSources> shots_{};
    unsigned long shotCounter_ = 0;
    std::unordered_map<const AudioClip*, Buffer> buffers_;
    std::vector<ALuint> retired_;
};

}  // namespace

// A machine with no sound card and no sound server: asking OpenAL would only
// make the system's sound library print its complaints on the terminal.
static bool noSoundAnywhere() {
#ifdef __EMSCRIPTEN__
    return false;  // the browser's WebAudio is the device
#endif
    if (std::getenv("ALSOFT_DRIVERS") || std::getenv("PULSE_SERVER")) return false;
    if (std::filesystem::exists("/dev/snd")) return false;
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run && (std::filesystem::exists(std::string(run) + "/pulse/native") ||
                std::filesystem::exists(std::string(run) + "/pipewire-0")))
        return false;
    return true;
}

std::unique_ptr<AudioBackend> openOpenAL() {
    // With no sound device the game plays silently; ALSOFT_DRIVERS (e.g. "null")
    // picks a driver explicitly, which is how machines without speakers test this.
    if (noSoundAnywhere()) return nullptr;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        if (std::getenv("ALSOFT_DRIVERS")) logError("audio: OpenAL could not open the driver named in ALSOFT_DRIVERS");
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        logError("audio: OpenAL opened a device but could not start it; playing silently");
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    return std::make_unique<OpenALAudio>(device, context);
}

}  // namespace kb
