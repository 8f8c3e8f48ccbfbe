// Sound clips, the silent recorder and the AudioSource component.
#include "platform/audio/audio.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace kb {

// ---- WAV files --------------------------------------------------------------------------

namespace {

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Reads a RIFF/WAVE image; on failure says why and leaves out untouched.
bool readWav(const std::vector<uint8_t>& bytes, AudioClip& out, std::string& why) {
    const size_t size = bytes.size();
    const uint8_t* b = bytes.data();
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
        why = "not a RIFF/WAVE file";
        return false;
    }
    const uint8_t* fmt = nullptr;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    // Chunks may come in any order; sizes are checked against what is really there.
    size_t pos = 12;
    while (size - pos >= 8) {
        const uint8_t* head = b + pos;
        size_t len = u32(head + 4);
        pos += 8;
        if (len > size - pos) {
            why = cat("chunk '", std::string(reinterpret_cast<const char*>(head), 4), "' runs past the end of the file");
            return false;
        }
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (len < 16) {
                why = "fmt chunk is too short";
                return false;
            }
            fmt = b + pos;
        } else if (std::memcmp(head, "data", 4) == 0) {
            data = b + pos;
            dataSize = len;
        }
        pos += len;
        if (len % 2 && pos < size) ++pos;  // chunks are padded to even sizes
        if (fmt && data) break;
    }
    if (!fmt) {
        why = "no fmt chunk";
        return false;
    }
    if (!data) {
        why = "no data chunk";
        return false;
    }
    unsigned format = u16(fmt), channels = u16(fmt + 2), bits = u16(fmt + 14), align = u16(fmt + 12);
    uint32_t rate = u32(fmt + 4);
    // WAVE_FORMAT_EXTENSIBLE carries the real format in its sub-format GUID.
    if (format == 0xFFFE && u32(fmt - 4) >= 40) format = u16(fmt + 24);
    if (format != 1) {
        why = cat("format ", format, " is not PCM");
        return false;
    }
    if (bits != 8 && bits != 16) {
        why = cat(bits, "-bit samples (only 8 and 16 are read)");
        return false;
    }
    if (channels != 1 && channels != 2) {
        why = cat(channels, " channels (only mono and stereo are read)");
        return false;
    }
    if (rate == 0 || rate > 384000) {
        why = cat("sample rate ", rate);
        return false;
    }
    if (align != channels * bits / 8) {
        why = "block size does not match the sample format";
        return false;
    }
    // A partial last frame is dropped.
    size_t count = dataSize / align * channels;
    std::vector<int16_t> samples(count);
    if (bits == 16)
        for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(u16(data + 2 * i));
    else
        for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>((data[i] - 128) * 256);
    out.sampleRate = static_cast<int>(rate);
    out.channels = static_cast<int>(channels);
    out.samples = std::move(samples);
    return true;
}

}  // namespace

bool parseWav(const std::vector<uint8_t>& bytes, AudioClip& out) {
    std::string why;
    return readWav(bytes, out, why);
}

const AudioClip* loadClip(const std::string& name) {
    return Engine::exists() ? Engine::get().resources().clip(name) : nullptr;
}

std::unique_ptr<AudioClip> readClipFile(const std::string& path, const std::string& name) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logError(cat(path, ": sound file is missing or cannot be read"));
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto clip = std::make_unique<AudioClip>();
    clip->name = name;
    std::string why;
    if (in.bad() || !readWav(bytes, *clip, why)) {
        logError(cat(path, ": unreadable sound (", in.bad() ? "read error" : why, ")"));
        return nullptr;
    }
    return clip;
}

// ---- The backend's record of voices and starts -----------------------------------------

namespace {
double unscaledNow() { return Engine::exists() ? Engine::get().time().unscaledTime : 0.0; }
// The starts a backend keeps (untaken ones, or its whole history), and how many
// of the oldest go at once past that: a long run never grows without bound.
constexpr size_t kKeptLimit = 1024, kLetGoChunk = 256;
}  // namespace

AudioBackend::VoiceState* AudioBackend::state(int voice) {
    if (voice < 0 || static_cast<size_t>(voice) >= voices_.size()) return nullptr;
    VoiceState& v = voices_[static_cast<size_t>(voice)];
    return v.alive ? &v : nullptr;
}

float AudioBackend::pitchOf(int voice) const {
    if (voice < 0 || static_cast<size_t>(voice) >= voices_.size()) return 1.f;
    return voices_[static_cast<size_t>(voice)].pitch;
}

int AudioBackend::createVoice() {
    int voice = openVoice();
    if (voice < 0) return voice;
    if (static_cast<size_t>(voice) >= voices_.size()) voices_.resize(static_cast<size_t>(voice) + 1);
    voices_[static_cast<size_t>(voice)] = VoiceState{};
    voices_[static_cast<size_t>(voice)].alive = true;
    return voice;
}

void AudioBackend::destroyVoice(int voice) {
    if (!state(voice)) return;
    closeVoice(voice);
    voices_[static_cast<size_t>(voice)] = VoiceState{};
}

void AudioBackend::play(int voice, const AudioClip& clip, bool loop) {
    if (VoiceState* v = state(voice); v && startClip(voice, clip, loop)) note(voice, clip, v->volume, false);
}

void AudioBackend::playOneShot(int voice, const AudioClip& clip, float volume) {
    if (state(voice) && startOneShot(voice, clip, volume)) note(voice, clip, volume, true);
}

void AudioBackend::setVolume(int voice, float volume) {
    if (VoiceState* v = state(voice)) {
        v->volume = volume;
        applyVolume(voice, volume);
    }
}

void AudioBackend::setPitch(int voice, float pitch) {
    if (VoiceState* v = state(voice)) {
        v->pitch = pitch;
        applyPitch(voice, pitch);
    }
}

void AudioBackend::label(int voice, const std::string& name) {
    if (VoiceState* v = state(voice)) v->name = name;
}

void AudioBackend::note(int voice, const AudioClip& clip, float volume, bool oneShot) {
    const VoiceState& v = voices_[static_cast<size_t>(voice)];
    // Room is made before the start is kept, so the record never outgrows its first 1024 places.
    if (started_.size() >= kKeptLimit) {
        started_.erase(started_.begin(), started_.begin() + static_cast<std::ptrdiff_t>(kLetGoChunk));
        // Those already handed out go first; only untaken ones count as let go.
        const size_t takenGone = std::min(taken_, kLetGoChunk);
        taken_ -= takenGone;
        letGo_ += kLetGoChunk - takenGone;
    }
    started_.push_back({unscaledNow(), v.name, clip.name, volume, v.pitch, oneShot});
}

void AudioBackend::clearStarted() {
    started_.clear();
    taken_ = 0;
    letGo_ = 0;
}

size_t AudioBackend::takeStarted(std::vector<PlayRecord>& out) {
    out.assign(started_.begin() + static_cast<std::ptrdiff_t>(taken_), started_.end());
    if (keepHistory_) {
        taken_ = started_.size();
    } else {
        started_.clear();
        taken_ = 0;
    }
    return std::exchange(letGo_, 0);
}

// ---- The recorder ----------------------------------------------------------------------

int RecordingAudio::openVoice() {
    for (size_t i = 0; i < voices_.size(); ++i)
        if (!voices_[i].alive) {
            voices_[i] = Voice{};
            voices_[i].alive = true;
            return static_cast<int>(i);
        }
    voices_.push_back(Voice{});
    voices_.back().alive = true;
    return static_cast<int>(voices_.size() - 1);
}

void RecordingAudio::closeVoice(int voice) { voices_[static_cast<size_t>(voice)] = Voice{}; }

bool RecordingAudio::startClip(int voice, const AudioClip& clip, bool loop) {
    Voice& v = voices_[static_cast<size_t>(voice)];
    v.looping = loop;
    v.endsAt = unscaledNow() + clip.seconds() / std::max(pitchOf(voice), 0.01f);
    return true;
}

bool RecordingAudio::startOneShot(int, const AudioClip&, float) { return true; }

void RecordingAudio::stop(int voice) {
    if (voice < 0 || static_cast<size_t>(voice) >= voices_.size()) return;
    voices_[static_cast<size_t>(voice)].looping = false;
    voices_[static_cast<size_t>(voice)].endsAt = 0;
}

bool RecordingAudio::playing(int voice) const {
    if (voice < 0 || static_cast<size_t>(voice) >= voices_.size()) return false;
    const Voice& v = voices_[static_cast<size_t>(voice)];
    // A clip played once lasts its length in unscaled time, as it would out loud.
    return v.alive && (v.looping || unscaledNow() < v.endsAt);
}

// ---- AudioSource -------------------------------------------------------------------------

void AudioSource::declare(Fields<AudioSource>& f) {
    f.add("clip", &AudioSource::clip)
        .add("volume", &AudioSource::volume)
        .add("pitch", &AudioSource::pitch)
        .add("loop", &AudioSource::loop)
        .add("playOnCreate", &AudioSource::playOnCreate);
    f.method("Play", &AudioSource::play).method("Stop", &AudioSource::stop);
}

namespace {
// Starts the source's clip on its voice; restart says whether a clip already
// playing begins again (an explicit play) or is left alone (becoming active).
void startVoice(int voice, const std::string& clipName, bool loop, bool restart) {
    if (voice < 0 || clipName.empty()) return;
    AudioBackend& audio = Engine::get().audio();
    if (!restart && audio.playing(voice)) return;
    if (const AudioClip* c = loadClip(clipName)) audio.play(voice, *c, loop);
}
}  // namespace

void AudioSource::onCreate() {
    AudioBackend& audio = Engine::get().audio();
    voice_ = audio.createVoice();
    audio.label(voice_, object().name());
    volume = std::max(volume, 0.f);
    audio.setVolume(voice_, volume);
    audio.setPitch(voice_, pitch);
    // Whether onEnable comes before or after this, an active source starts once.
    if (playOnCreate && active()) startVoice(voice_, clip, loop, false);
}

void AudioSource::play() {
    // A looping sound stays on across hiding and showing; a single play does not.
    wantPlaying_ = loop;
    if (active()) startVoice(voice_, clip, loop, true);
}

void AudioSource::stop() {
    wantPlaying_ = false;
    if (voice_ >= 0) Engine::get().audio().stop(voice_);
}

void AudioSource::playOneShot(const std::string& clipName, float volumeScale) {
    if (voice_ < 0 || !active()) return;
    if (const AudioClip* c = loadClip(clipName))
        Engine::get().audio().playOneShot(voice_, *c, std::max(volume * volumeScale, 0.f));
}

bool AudioSource::playing() const { return voice_ >= 0 && Engine::get().audio().playing(voice_); }

void AudioSource::setVolume(float v) {
    volume = std::max(v, 0.f);
    if (voice_ >= 0) Engine::get().audio().setVolume(voice_, volume);
}

void AudioSource::setPitch(float p) {
    pitch = p;
    if (voice_ >= 0) Engine::get().audio().setPitch(voice_, pitch);
}

void AudioSource::onEnable() {
    if (playOnCreate || wantPlaying_) startVoice(voice_, clip, loop, false);
}

void AudioSource::onDisable() {
    // A hidden object goes silent; a looping sound it wanted comes back when shown.
    if (voice_ >= 0) Engine::get().audio().stop(voice_);
}

void AudioSource::onDestroy() {
    if (voice_ >= 0) Engine::get().audio().destroyVoice(voice_);
    voice_ = -1;
}

}  // namespace kb
