// The sound switch, the interface's click sounds and the frame-rate label.
#pragma once

#include <string>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace menus {

// The sound button: switches sound off ("Music" = "no") and back on (key deleted).
class musicController : public kb::Component {
public:
    std::string ON;                    // the image shown while sound is on
    std::string OFF;                   // and while it is off
    kb::Ref<kb::Image> SoundBttnImg;   // the button's image

    static void declare(kb::Fields<musicController>& f);
    void OnOffMusic();
    void onUpdate() override;
};

// A click sound on an interface button: its clip once at volume 0.7 on the
// button's own audio source.
class ClickSound : public kb::Component {
public:
    std::string impact;
    void onStart() override;

protected:
    void play();
    kb::AudioSource* audioSource = nullptr;
};

// A click sound that obeys the sound setting.
class UpDownSound : public ClickSound {
public:
    static void declare(kb::Fields<UpDownSound>& f);
    void OnClick();
};

// A click sound that plays whatever the sound setting.
class item : public ClickSound {
public:
    static void declare(kb::Fields<item>& f);
    void OnClick();
};

// Plays its clip once when it first runs, under the sound setting.
class BackSoundOff : public kb::Component {
public:
    std::string impact;
    static void declare(kb::Fields<BackSoundOff>& f);
    void onStart() override;

private:
    kb::AudioSource* audioSource = nullptr;
};

// Plays its own audio source, whatever the sound setting.
class Sound : public kb::Component {
public:
    static void declare(kb::Fields<Sound>& f);
    void GoSound();
};

// The three link buttons (the addresses are build settings). An address that
// cannot be opened shows the notice for a few seconds (the log says why).
class gotourl : public kb::Component {
public:
    kb::ObjectRef notice;        // shown when a page cannot be opened
    float noticeSeconds = 3.0f;  // how long it stays

    static void declare(kb::Fields<gotourl>& f);
    void Terms();
    void Police();
    void GooglePlay();

private:
    void open(const char* url);
    kb::Routine showNotice();
    int shownNotices = 0;  // the notice hides with the last one shown
};

// Shows the mean frame rate of each interval, coloured by its value.
class FPSMonitor : public kb::Component {
public:
    float updateInterval = 1.0f;
    float accum = 0;
    int frames = 0;
    float timeleft = 0;

    static void declare(kb::Fields<FPSMonitor>& f);
    void onStart() override;
    void onUpdate() override;
};

// Components the scenes may carry that have no behaviour of their own.
class Anim : public kb::Component {};
class losegame : public kb::Component {};
class LevelButtonNew : public kb::Component {};
class LevelManagerNew : public kb::Component {};
class main_menu_time : public kb::Component {};

}  // namespace menus
