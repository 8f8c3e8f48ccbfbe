// Sound: clips loaded from assets/sounds/NAME.wav (16-bit PCM), audio sources
// on scene objects, and the backend that plays them (OpenAL Soft in the window,
// a silent recorder headless or when no device opens).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/fields.h"

namespace kb {

struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    int channels = 1;
    std::vector<int16_t> samples;  // interleaved
    float seconds() const { return samples.empty() ? 0.f : float(samples.size()) / float(channels * sampleRate); }
};

// The engine's clip NAME (assets/sounds/NAME.wav, see Resources::clip); null
// when missing or unreadable, or when there is no engine.
const AudioClip* loadClip(const std::string& name);
// Reads one WAV file; null, with one error line naming the file, when it is
// missing or unreadable.
std::unique_ptr<AudioClip> readClipFile(const std::string& path, const std::string& name);
// Parses a WAV image; false on anything but 8/16-bit PCM.
bool parseWav(const std::vector<uint8_t>& bytes, AudioClip& out);

// One clip the backend started: a play or a one-shot, with what it was started at.
struct PlayRecord {
    double time;          // unscaled seconds
    std::string source;   // the source object's name
    std::string clip;
    float volume;
    float pitch;
    bool oneShot;
};

// Turns voices into sound. The base keeps what every voice was told (name,
// volume, pitch) and the record of every clip started, so each backend only
// makes the sound and the driver's "sounds" reads the same record from any of them.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // A new voice at volume 1 and pitch 1, playing nothing; ids of destroyed voices come back.
    int createVoice();
    // Ends a voice; one-shots it started may ring out.
    void destroyVoice(int voice);
    // Starts clip on voice from its beginning (looping or once), noted as a start.
    void play(int voice, const AudioClip& clip, bool loop);
    // Plays clip once at volume, at the voice's pitch, over whatever the voice plays; noted as a start.
    void playOneShot(int voice, const AudioClip& clip, float volume);
    // Stops the voice's own clip (one-shots play on).
    virtual void stop(int voice) = 0;
    // Volume and pitch of the voice, heard at once on what it plays.
    void setVolume(int voice, float volume);
    void setPitch(int voice, float pitch);
    // Whether the voice's own clip is still sounding.
    virtual bool playing(int voice) const = 0;
    // Called once per frame (streams, cleanup of finished one-shots).
    virtual void update() {}
    // Names a voice after its source object (for the record of starts); the engine sets it at creation.
    void label(int voice, const std::string& name);

    // Every start kept, oldest first: since the backend opened (or clearStarted()) when it
    // keeps its history, otherwise only those not yet taken; the newest 1024 at most.
    const std::vector<PlayRecord>& started() const { return started_; }
    // Forgets every start kept, taken or not.
    void clearStarted();
    // Hands out the starts made since the last call (or since the beginning), oldest
    // first. Returns how many older ones were let go untaken (every backend keeps
    // a bounded number, so a long run does not grow).
    size_t takeStarted(std::vector<PlayRecord>& out);

protected:
    // Backends with a history keep every start, also the ones taken (the recorder).
    explicit AudioBackend(bool keepHistory = false) : keepHistory_(keepHistory) {}
    // The backend's side of each call; voice is a live voice of this backend.
    // openVoice answers the new voice's id (the lowest free one, or the next).
    virtual int openVoice() = 0;
    virtual void closeVoice(int voice) = 0;
    // False when the clip could not be started (then nothing is noted).
    virtual bool startClip(int voice, const AudioClip& clip, bool loop) = 0;
    virtual bool startOneShot(int voice, const AudioClip& clip, float volume) = 0;
    virtual void applyVolume(int /*voice*/, float /*volume*/) {}
    virtual void applyPitch(int /*voice*/, float /*pitch*/) {}
    // The pitch last set on voice (1 for an unknown voice).
    float pitchOf(int voice) const;

private:
    struct VoiceState {
        std::string name;
        float volume = 1, pitch = 1;
        bool alive = false;
    };
    VoiceState* state(int voice);
    void note(int voice, const AudioClip& clip, float volume, bool oneShot);

    std::vector<VoiceState> voices_;
    std::vector<PlayRecord> started_;
    size_t taken_ = 0;    // started_[0, taken_) have been handed out
    size_t letGo_ = 0;    // dropped untaken since the last takeStarted
    bool keepHistory_;
};

// Silent backend that remembers what it was asked to play.
class RecordingAudio : public AudioBackend {
public:
    RecordingAudio() : AudioBackend(true) {}
    void stop(int voice) override;
    bool playing(int voice) const override;

    // Every clip started since creation or clear(), the newest 1024 at most.
    const std::vector<PlayRecord>& played() const { return started(); }
    void clear() { clearStarted(); }

protected:
    int openVoice() override;
    void closeVoice(int voice) override;
    bool startClip(int voice, const AudioClip& clip, bool loop) override;
    bool startOneShot(int voice, const AudioClip& clip, float volume) override;

private:
    struct Voice { bool looping = false, alive = false; double endsAt = 0; };
    std::vector<Voice> voices_;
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
