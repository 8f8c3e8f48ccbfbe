/*
 * Gives menu buttons and labels their behaviour, with each declare registering members under text
 * names. The sound button writes the "Music" key, while its picture, UpDownSound and BackSoundOff
 * ask ride::soundOn(); item and Sound play without asking. The link buttons share one open method,
 * which starts a timed notice on failure. The frame-rate label samples per frame and publishes
 * once an interval.
 */
#include "menus/sounds.h"

#include <cmath>
#include <cstdio>

#include "platform/core/app.h"
#include "platform/store/store.h"
#include "ride/sound_rule.h"

// The web addresses are build settings (CMakeLists.txt); nothing here repeats them.
#if !defined(KNOBBY_URL_TERMS) || !defined(KNOBBY_URL_PRIVACY) || !defined(KNOBBY_URL_STORE)
#error "the web addresses are build settings: configure with CMake"
#endif

namespace menus {

// ---- musicController ----

void musicController::declare(kb::Fields<musicController>& f) {
    f.add("ON", &musicController::ON).add("OFF", &musicController::OFF).add("SoundBttnImg", &musicController::SoundBttnImg);
    f.method("OnOffMusic", &musicController::OnOffMusic);
}

void musicController::OnOffMusic() {
    kb::Store& store = kb::engine().store();
    // Only the exact value "no" counts as off. The setting changes even when no image is attached.
    if (store.getString("Music") != "no") {
        if (auto* img = SoundBttnImg.get()) img->sprite = OFF;
        store.setString("Music", "no");
    } else {
        if (auto* img = SoundBttnImg.get()) img->sprite = ON;
        store.remove("Music");
    }
}

void musicController::onUpdate() {
    auto* img = SoundBttnImg.get();
    if (!img) return;
    // Checked on every update, so the picture is also corrected when the state changed without a
    // click here.
    const std::string& want = ride::soundOn() ? ON : OFF;
    if (img->sprite != want) img->sprite = want;
}

// ---- Click sounds ----

void ClickSound::onStart() { audioSource = object().get<kb::AudioSource>(); }

void ClickSound::play() {
    // 0.7 scales the source's own volume: a source at 0.5 plays the clip at 0.35.
    if (audioSource) audioSource->playOneShot(impact, 0.7f);
}

void UpDownSound::declare(kb::Fields<UpDownSound>& f) {
    f.add("impact", &UpDownSound::impact);
    f.method("OnClick", &UpDownSound::OnClick);
}
void UpDownSound::OnClick() {
    if (ride::soundOn()) play();
}

void item::declare(kb::Fields<item>& f) {
    f.add("impact", &item::impact);
    f.method("OnClick", &item::OnClick);
}
void item::OnClick() { play(); }

void BackSoundOff::declare(kb::Fields<BackSoundOff>& f) { f.add("impact", &BackSoundOff::impact); }
void BackSoundOff::onStart() {
    audioSource = object().get<kb::AudioSource>();
    if (audioSource && ride::soundOn()) audioSource->playOneShot(impact, 0.7f);
}

void Sound::declare(kb::Fields<Sound>& f) { f.method("GoSound", &Sound::GoSound); }
void Sound::GoSound() {
    if (auto* s = object().get<kb::AudioSource>()) s->play();
}

// ---- Links ----

void gotourl::declare(kb::Fields<gotourl>& f) {
    f.add("notice", &gotourl::notice).add("noticeSeconds", &gotourl::noticeSeconds);
    f.method("Terms", &gotourl::Terms).method("Police", &gotourl::Police).method("GooglePlay", &gotourl::GooglePlay);
}
void gotourl::Terms() { open(KNOBBY_URL_TERMS); }
void gotourl::Police() { open(KNOBBY_URL_PRIVACY); }
void gotourl::GooglePlay() { open(KNOBBY_URL_STORE); }

void gotourl::open(const char* url) {
    // The page is tried first; the notice matters only when that fails.
    if (kb::openUrl(url) || !notice) return;
    startRoutine(showNotice());
}

kb::Routine gotourl::showNotice() {
    // Counts overlapping notices. With 3 seconds each, failures at 0 and 2 leave the count at 1
    // when the first wait ends, so the notice stays until 5.
    ++shownNotices;
    notice->setShown(true);
    co_await kb::wait(noticeSeconds);
    if (--shownNotices == 0 && notice) notice->setShown(false);
}

// ---- FPSMonitor ----

void FPSMonitor::declare(kb::Fields<FPSMonitor>& f) {
    f.add("updateInterval", &FPSMonitor::updateInterval).add("accum", &FPSMonitor::accum);
    f.add("frames", &FPSMonitor::frames).add("timeleft", &FPSMonitor::timeleft);
}

// Without this the countdown would start at 0 and the first frame alone would end an interval.
void FPSMonitor::onStart() { timeleft = updateInterval; }

void FPSMonitor::onUpdate() {
    const kb::Time& t = kb::gameTime();
    float dt = t.deltaTime;
    // A paused frame has no game time: it says nothing about the rate.
    if (dt <= 0) return;
    timeleft -= dt;
    // Dividing the time scale by scaled time gives the real rate: at half speed, a 0.02 s frame
    // has dt 0.01 and adds 50. The result averages per-frame rates, so frames of 0.01 and 0.03 s
    // show 66.67, not 50.
    accum += t.timeScale / dt;
    ++frames;
    if (timeleft > 0) return;
    // Coloured by the figure the label shows, so "30.00 FPS" is never yellow.
    float fps = std::round(accum / static_cast<float>(frames) * 100.f) / 100.f;
    if (auto* label = object().get<kb::TextLabel>()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f FPS", static_cast<double>(fps));
        label->text = buf;
        label->color = fps < 10 ? kb::Color{1, 0, 0, 1} : fps < 30 ? kb::Color{1, 0.92f, 0.016f, 1} : kb::Color{0, 1, 0, 1};
    }
    // Restarts even when there is no label, so old samples never leak into the next interval.
    accum = 0;
    frames = 0;
    timeleft = updateInterval;
}

}  // namespace menus
