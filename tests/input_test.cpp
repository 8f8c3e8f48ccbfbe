// What the game reads of the player's hands: the mouse axes, "Fire1", touches
// with their phases, the interface selection that the keyboard works, and the
// captured pointer. Headless scenes driven on the simulated clock, and the real
// window's event mapping on SDL's offscreen driver.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/app.h"
#include "platform/backends/sdl/window.h"
#include "platform/input/controls.h"
#include "platform/play/driver.h"
#include "platform/render/draw_list.h"
#include "platform/play/recorder.h"
#include "platform/ui/ui.h"
#include "tests/harness.h"

namespace {

using kb::TouchPhase;
using kb::Vec2;

// Notes what the game would read each frame, and the clicks its buttons bind to it.
class InputProbe : public kb::Component {
public:
    // onUpdate() fills this by position with a braced list, so the order of the fields here and of
    // the reads there must stay the same.
    struct Frame {
        // X is read through axis() and Y through axisRaw(), so the mouse tests cover both calls;
        // both are expected at the same scale.
        float mouseX, mouseY;
        bool held, down, up;
        std::vector<kb::Touch> touches;
    };
    // One entry per update, so frames[i] is what the game read in frame i + 1 after the scene was
    // loaded.
    std::vector<Frame> frames;
    std::vector<std::string> clicks;
    // Binds the name that the onClick=Probe:Clicked(...) entries in kMenu call; the text in the
    // brackets arrives as the argument and ends up in clicks.
    static void declare(kb::Fields<InputProbe>& f) { f.method("Clicked", &InputProbe::Clicked); }
    void Clicked(const std::string& which) { clicks.push_back(which); }
    void onUpdate() override {
        const kb::Input& in = kb::engine().input();
        frames.push_back({in.axis("Mouse X"), in.axisRaw("Mouse Y"), in.button("Fire1"), in.buttonDown("Fire1"),
                          in.buttonUp("Fire1"), in.touches()});
    }
};

// Counts completed presses on its object (what a pointer press and release on it gives).
class PressProbe : public kb::Component {
public:
    int completed = 0;
    static void declare(kb::Fields<PressProbe>&) {}
    void onPressCompleted() override { ++completed; }
};

// A scene holding one object, Probe, whose InputProbe logs the input of each frame. Tests push raw
// events through in() or a script, advance with frames(), then compare the log.
struct InputScene : test::SceneTest {
    // The scene text written by start() names these two components, so they are registered before
    // any scene is loaded.
    void SetUp() override {
        kb::Registry::get().add<InputProbe>("InputProbe");
        kb::Registry::get().add<PressProbe>("PressProbe");
        SceneTest::SetUp();
    }
    // The extra text follows the Probe object, so its own objects begin unindented, as kMenu's do,
    // to stand beside Probe rather than inside it.
    void start(const std::string& extra = "") {
        writeScene("s", "object Probe\n  component InputProbe\n" + extra);
        load("s");
    }
    InputProbe& probe() { return *engine().find("Probe")->get<InputProbe>(); }
    // Needs at least one frame to have run, since back() on an empty vector is undefined. The next
    // frame may move the entries, so call it again rather than keep the reference.
    const InputProbe::Frame& last() { return probe().frames.back(); }
    kb::Input& in() { return engine().input(); }
    // Plays a driver script for the given time, as the headless command line does.
    void play(const std::string& script, double seconds) {
        kb::Driver d = kb::Driver::parse(script, "test.script");
        // Adding 0.5 rounds to the nearest frame, so a product landing just under a whole number
        // loses none: 0.15 s gives 9 frames.
        const int n = static_cast<int>(seconds * 60 + 0.5);
        for (int i = 0; i < n; ++i) {
            // The driver gets the time the coming frame will reach, not the current one, so lines
            // that fall due in that frame are pushed before its update reads the input.
            d.run(engine(), engine().time().unscaledTime + 1.0 / 60);
            frames(1);
        }
    }
};

// ---- Mouse axes -------------------------------------------------------------------------------

TEST_F(InputScene, MouseLinesAreThisFramesMotionInPixelsScaledLikeADesktopEngine) {
    start();
    // Frame 3 (t = 0.05) takes two lines, frame 6 a large one, the frames between none.
    play("0.05 mouse 10 -4\n0.05 mouse 5 0\n0.1 mouse -300 120\n", 0.15);
    // A reference to the live log; nine entries are expected because 0.15 s at 60 frames a second
    // is nine updates.
    const auto& f = probe().frames;
    ASSERT_EQ(f.size(), 9u);
    EXPECT_FLOAT_EQ(kb::kMouseAxisPerPixel, 0.1f);
    // Index 2 is the frame that reaches 0.05 s: (10 + 5) * 0.1 = 1.5 across and -4 * 0.1 = -0.4
    // up. A script's vertical motion keeps its sign, unlike SDL's.
    EXPECT_FLOAT_EQ(f[2].mouseX, 1.5f) << "the motions of one frame add up";
    EXPECT_FLOAT_EQ(f[2].mouseY, -0.4f);
    EXPECT_FLOAT_EQ(f[3].mouseX, 0) << "motion lasts one frame";
    EXPECT_FLOAT_EQ(f[3].mouseY, 0);
    // Index 5 is the frame reaching 0.1 s: -300 * 0.1 = -30 and 120 * 0.1 = 12.
    EXPECT_FLOAT_EQ(f[5].mouseX, -30) << "the axis is not clamped to -1..1";
    EXPECT_FLOAT_EQ(f[5].mouseY, 12);
    // An axis name the input does not know reads as zero rather than failing.
    EXPECT_FLOAT_EQ(in().axisRaw("Mouse Z"), 0);
}

// ---- Fire1 ------------------------------------------------------------------------------------

TEST_F(InputScene, Fire1IsHeldWhileAnySourceHoldsItWithOneEdgeEachWay) {
    start();
    // The driver's fire lines, then each source alone.
    play("0 fire down\n0.1 fire up\n", 0.15);
    const auto& f = probe().frames;
    ASSERT_EQ(f.size(), 9u);
    EXPECT_TRUE(f[0].down && f[0].held && !f[0].up);
    EXPECT_TRUE(f[1].held && !f[1].down);
    EXPECT_TRUE(f[5].up && !f[5].held) << "the line at 0.1 s runs in the frame reaching it";
    EXPECT_FALSE(f[6].up);

    // Each source is released before the next one presses; otherwise the next press would join a
    // running hold and show no down edge.
    for (kb::FireSource s : {kb::FireSource::Script, kb::FireSource::Mouse, kb::FireSource::LeftCtrl}) {
        in().pushFire(true, s);
        frames(1);
        EXPECT_TRUE(last().down && last().held) << static_cast<int>(s);
        frames(1);
        EXPECT_TRUE(last().held && !last().down);
        in().pushFire(false, s);
        frames(1);
        EXPECT_TRUE(last().up && !last().held) << static_cast<int>(s);
    }

    // Mouse down, Ctrl down, mouse up: still held; Ctrl up lets go.
    in().pushFire(true, kb::FireSource::Mouse);
    frames(1);
    // Mouse and Ctrl now both hold the button, so the up edge has to wait until the second of them
    // lets go.
    in().pushFire(true, kb::FireSource::LeftCtrl);
    frames(1);
    EXPECT_FALSE(last().down) << "a second holder is no new press";
    in().pushFire(false, kb::FireSource::Mouse);
    frames(1);
    EXPECT_TRUE(last().held && !last().up);
    in().pushFire(false, kb::FireSource::LeftCtrl);
    frames(1);
    EXPECT_TRUE(last().up && !last().held);

    // A tap inside one frame shows both edges.
    in().pushFire(true);
    // Both events are queued before a frame runs. Looking at the final state alone would miss the
    // tap, so the edges have to be kept apart from the held flag.
    in().pushFire(false);
    frames(1);
    EXPECT_TRUE(last().down && last().up && !last().held);
    EXPECT_FALSE(in().button("Fire2"));
}

// Two sources overlap here: the mouse presses first and Ctrl releases last. The recording must
// hold what the game saw, one press and one release, and not the four changes of holder.
TEST_F(InputScene, ARecordingHoldsFire1AsTheGameSawItWhoeverHeldIt) {
    start();
    const std::string path = assets + "/fire.script";
    kb::InputRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.open(path, "s", "", error)) << error;
    // The engine is given the address of a local, so it is detached again below before rec goes
    // out of scope.
    engine().setRecorder(&rec);
    in().pushFire(true, kb::FireSource::Mouse);
    frames(1);
    in().pushFire(true, kb::FireSource::LeftCtrl);
    frames(1);
    in().pushFire(false, kb::FireSource::Mouse);
    frames(1);
    in().pushFire(false, kb::FireSource::LeftCtrl);
    // Pushed in the same frame as the last release, which is why the mouse line is expected right
    // after "fire up".
    in().pushMouseDelta({12, -3});
    frames(1);
    engine().setRecorder(nullptr);
    rec.finish(engine().time().unscaledTime);
    std::vector<std::string> commands;
    // Comment lines and empty ones are skipped. From the rest the two leading fields are cut: the
    // search finds the '@' of the second field, then the space after it, and keeps what follows,
    // such as "fire down".
    for (const std::string& l : test::fileLines(path))
        if (!l.empty() && l[0] != '#') commands.push_back(l.substr(l.find(' ', l.find(" @") + 1) + 1));  // past "T @S
    EXPECT_EQ(commands, (std::vector<std::string>{"fire down", "fire up", "mouse 12 -3", "quit"}))
        << "one hold of the button, and the motion in the pixels the driver reads back";
}

// Space and a pad's right trigger hold "Fire1" beside the mouse, left Ctrl and
// the script; a recording keeps them as their own key and pad lines (a fire
// line only for what it stands for), so a replay holds the button the same.
TEST_F(InputScene, SpaceAndTheRightTriggerHoldFire1AndReplayFromTheirOwnLines) {
    const std::string path = assets + "/space.script";
    kb::InputRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.open(path, "s", "", error)) << error;
    start();
    engine().setRecorder(&rec);
    auto step = [&](const std::function<void()>& push) {
        push();
        frames(1);
    };
    using kb::FireSource;
    using kb::Key;
    using kb::PadAxis;
    step([&] { in().pushKey(Key::Space, true); });
    step([] {});
    step([&] { in().pushKey(Key::Space, false); });
    step([&] { in().pushPadAxis(PadAxis::RightTrigger, 0.6f); });
    step([&] { in().pushPadAxis(PadAxis::RightTrigger, 0.35f); });  // between the thresholds: still held
    step([&] { in().pushPadAxis(PadAxis::RightTrigger, 0.2f); });
    // Space, then the mouse as well; Space lets go while the mouse holds, then the mouse.
    step([&] { in().pushKey(Key::Space, true); });
    step([&] { in().pushFire(true, FireSource::Mouse); });
    step([&] { in().pushKey(Key::Space, false); });
    step([&] { in().pushFire(false, FireSource::Mouse); });
    engine().setRecorder(nullptr);
    rec.finish(engine().time().unscaledTime + 1.0 / 60);
    std::string seen;
    for (const InputProbe::Frame& f : probe().frames) seen += f.down ? (f.up ? 'B' : 'D') : f.up ? 'U' : f.held ? 'H' : '.';
    EXPECT_EQ(seen, "DHUDHUDHHU");

    std::vector<std::string> commands;
    for (const std::string& l : test::fileLines(path))
        if (!l.empty() && l[0] != '#') commands.push_back(l.substr(l.find(' ', l.find(" @") + 1) + 1));
    EXPECT_EQ(commands, (std::vector<std::string>{"key space down", "key space up", "pad axis righttrigger 0.6",
                                                  "pad axis righttrigger 0.35", "pad axis righttrigger 0.2",
                                                  "key space down", "fire down", "key space up", "fire up", "quit"}));

    // The recording played again from the start holds "Fire1" frame for frame as it was held.
    eng.reset();
    eng = std::make_unique<kb::Engine>(assets);
    eng->setStore(store.get());
    eng->setAudio(&audio);
    eng->setRenderer(&renderer);
    start();
    kb::Driver d = kb::Driver::load(path);
    for (int i = 0; i < 10; ++i) {
        d.run(engine(), engine().time().unscaledTime + 1.0 / 60);
        frames(1);
    }
    std::string replayed;
    for (const InputProbe::Frame& f : probe().frames) replayed += f.down ? (f.up ? 'B' : 'D') : f.up ? 'U' : f.held ? 'H' : '.';
    EXPECT_EQ(replayed, seen);
}

// The player's mouse counts through the aim settings (out of the box a fifth
// of a pixel each); a script's motion counts as written. A recording keeps the
// motion as the game took it, so its replay aims the same whatever the settings then.
TEST_F(InputScene, ThePlayersMouseCountsThroughTheAimSettingsAndIsRecordedAsTaken) {
    start();
    EXPECT_FLOAT_EQ(in().playerAimScale(), 0.2f) << "read from the store at the start: the default";
    in().pushPlayerMouseDelta({10, 5});
    frames(1);
    EXPECT_FLOAT_EQ(last().mouseX, 0.2f);
    EXPECT_FLOAT_EQ(last().mouseY, 0.1f);
    in().pushMouseDelta({10, 5});
    frames(1);
    EXPECT_FLOAT_EQ(last().mouseX, 1);
    EXPECT_FLOAT_EQ(last().mouseY, 0.5f);

    const std::string path = assets + "/aim.script";
    kb::InputRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.open(path, "s", "", error)) << error;
    engine().setRecorder(&rec);
    kb::saveAim(in(), *store, {2.5f, true});
    in().pushPlayerMouseDelta({12, -5});
    in().pushPlayerMouseDelta({2, 1});
    frames(1);
    EXPECT_FLOAT_EQ(last().mouseX, 0.7f);
    EXPECT_FLOAT_EQ(last().mouseY, 0.2f) << "up and down turned over";
    engine().setRecorder(nullptr);
    rec.finish(engine().time().unscaledTime);
    const std::vector<std::string> lines = test::fileLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(lines[1].find(" mouse")), " mouse 7 2");
    EXPECT_FLOAT_EQ(store->getFloat("AimSensitivity"), 2.5f);
    EXPECT_EQ(store->getInt("AimInvertY"), 1);
}

// ---- Touches ----------------------------------------------------------------------------------

TEST_F(InputScene, TouchesGoThroughTheirPhasesFrameByFrame) {
    start();
    auto phases = [&]() {
        // Builds text such as "0M 1B " from id and phase. The phase's number picks the letter, so
        // this relies on the enum's order: began, moved, holding still, ended.
        std::string s;
        for (const kb::Touch& t : last().touches)
            s += std::to_string(t.id) + "BMSE"[static_cast<int>(t.phase)] + " ";
        return s;
    };
    in().pushTouch(0, TouchPhase::Began, {100, 100});
    // Though the phase stays Began, the new position counts: the next motion is measured from
    // 104,100.
    in().pushTouch(0, TouchPhase::Moved, {104, 100});
    frames(1);
    EXPECT_EQ(phases(), "0B ") << "a touch that moves as it lands has just begun";
    frames(1);
    EXPECT_EQ(phases(), "0S ");
    in().pushTouch(0, TouchPhase::Moved, {110, 90});
    in().pushTouch(0, TouchPhase::Moved, {120, 80});
    in().pushTouch(1, TouchPhase::Began, {600, 300});
    frames(1);
    EXPECT_EQ(phases(), "0M 1B ");
    EXPECT_EQ(last().touches[0].position, (Vec2{120, 80}));
    // From 104,100 to 120,80 is 16 across and -20 up; the stop at 110,90 in between adds nothing
    // of its own.
    EXPECT_EQ(last().touches[0].delta, (Vec2{16, -20})) << "the whole motion since the last frame";
    in().pushTouch(0, TouchPhase::Moved, {120, 80});
    frames(1);
    EXPECT_EQ(phases(), "0S 1S ") << "a move to where it already is holds still";
    EXPECT_EQ(last().touches[0].delta, (Vec2{0, 0}));
    in().pushTouch(0, TouchPhase::Ended, {121, 80});
    frames(1);
    EXPECT_EQ(phases(), "0E 1S ");
    // A tap within one frame: begun in it, ended in the next, then gone.
    in().pushTouch(2, TouchPhase::Began, {50, 50});
    // The end arrives before any frame has shown the touch, so it is held back one frame;
    // otherwise the game would miss the tap or see an end without a beginning.
    in().pushTouch(2, TouchPhase::Ended, {50, 50});
    frames(1);
    EXPECT_EQ(phases(), "1S 2B ");
    frames(1);
    EXPECT_EQ(phases(), "1S 2E ");
    // Number 7 has no Began, so this move must leave no trace in the list below.
    in().pushTouch(7, TouchPhase::Moved, {1, 1});
    in().pushTouch(1, TouchPhase::Ended, {600, 300});
    frames(1);
    EXPECT_EQ(phases(), "1E ") << "a touch never begun is not made up from a move";
    frames(1);
    EXPECT_EQ(phases(), "");
    EXPECT_EQ(in().touchCount(), 0);
}

// ---- Selection --------------------------------------------------------------------------------

// An end menu: three buttons in a row, one below the middle, a dimmed one to the
// far right, and, out of the way, a button that stands for the interface's
// press (Enter holds it, where the selection does not take Enter).
const char* const kMenu =
    "object EndMenu pos=640,360\n"
    "  object Restart pos=-250,0\n"
    "    component UIRect size=200,80\n"
    "    component Image color=#224466 corner=10\n"
    "    component UIButton onClick=Probe:Clicked(restart)\n"
    "    component PressProbe\n"
    "  object Next pos=0,0\n"
    "    component UIRect size=200,80\n"
    "    component UIButton onClick=Probe:Clicked(next)\n"
    "  object Menu pos=250,10\n"
    "    component UIRect size=200,80\n"
    "    component UIButton onClick=Probe:Clicked(menu)\n"
    "  object Below pos=0,-200\n"
    "    component UIRect size=200,80\n"
    "    component UIButton onClick=Probe:Clicked(below)\n"
    "  object Dimmed pos=500,0\n"
    "    component UIRect size=100,80\n"
    "    component UIButton interactable=false onClick=Probe:Clicked(dimmed)\n"
    "object Keyed pos=40,700\n"
    "  component UIRect size=60,30\n"
    "  component UIButton action=ui_press onClick=Probe:Clicked(keyed)\n";

// A finger holds "Fire1" from landing to lifting (the lift fires in the
// Gunner mode), but a finger on a button only presses the button.
TEST_F(InputScene, AFingerHoldsFire1UnlessItLandsOnAButton) {
    struct Case {
        const char* what;
        const char* script;
        const char* clicks;
        int downs, ups;
    } cases[] = {
        {"a drag on the open screen", "0 touch 0 down 640 600\n0.05 touch 0 move 700 600\n0.1 touch 0 up 700 600\n", "", 1, 1},
        {"a tap within one frame", "0 touch 0 down 640 600\n0 touch 0 up 640 600\n", "", 1, 1},
        {"a tap on a button", "0 touch 0 down 640 360\n0.05 touch 0 up 640 360\n", "next ", 0, 0},
        {"a finger on a button and one on the open screen",
         "0 touch 0 down 640 360\n0.05 touch 1 down 640 600\n0.1 touch 0 up 640 360\n0.15 touch 1 up 640 600\n", "next ", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(kMenu);
        play(c.script, 0.3);
        std::string clicks;
        for (const std::string& k : probe().clicks) clicks += k + " ";
        EXPECT_EQ(clicks, c.clicks);
        int downs = 0, ups = 0;
        for (const auto& f : probe().frames) {
            downs += f.down;
            ups += f.up;
        }
        EXPECT_EQ(downs, c.downs);
        EXPECT_EQ(ups, c.ups);
        EXPECT_FALSE(last().held);
    }
}

TEST_F(InputScene, EnterClicksTheSelectionAndArrowsMoveItToTheNearestButtonThatWay) {
    start(kMenu);
    kb::EventSystem& es = engine().eventSystem();
    auto key = [&](kb::Key k) {
        in().pushKey(k, true);
        frames(1);
        in().pushKey(k, false);
        frames(1);
    };
    auto name = [&]() { return es.selected() ? es.selected()->name() : std::string("none"); };

    // Nothing selected: Enter reaches only its key binding, and the first arrow
    // picks the button nearest the middle of the screen, whatever its way.
    key(kb::Key::Enter);
    EXPECT_EQ(name(), "none");
    EXPECT_EQ(probe().clicks, (std::vector<std::string>{"keyed"}));
    probe().clicks.clear();
    key(kb::Key::Left);
    EXPECT_EQ(name(), "Next");
    EXPECT_TRUE(probe().clicks.empty());

    es.setSelected(engine().find("Restart"));
    key(kb::Key::Enter);
    EXPECT_EQ(probe().clicks, (std::vector<std::string>{"restart"})) << "Enter is kept from the key-bound button";
    EXPECT_EQ(engine().find("Restart")->get<PressProbe>()->completed, 1) << "a completed press, as a pointer gives";

    struct Step {
        kb::Key key;
        const char* lands;
    };
    const Step steps[] = {
        {kb::Key::Right, "Next"},  {kb::Key::Right, "Menu"},  // a little higher, still ahead
        {kb::Key::Right, "Menu"},                              // the dimmed button is out of reach
        {kb::Key::Left, "Next"},   {kb::Key::Down, "Below"},
        {kb::Key::Down, "Below"},                              // nothing further down
        {kb::Key::Up, "Next"},     {kb::Key::Left, "Restart"},
        {kb::Key::Up, "Restart"},                              // the far corner is not "up"
    };
    for (const Step& s : steps) {
        key(s.key);
        EXPECT_EQ(name(), s.lands) << kb::keyName(s.key);
    }

    // A hidden selection clears, and so does a destroyed one.
    key(kb::Key::Right);
    ASSERT_EQ(name(), "Next");
    engine().find("Next")->setShown(false);
    frames(1);
    EXPECT_EQ(name(), "none");
    engine().find("Next")->setShown(true);
    frames(1);
    EXPECT_EQ(name(), "none") << "showing it again does not bring the selection back";
    es.setSelected(engine().find("Below"));
    engine().destroy(engine().find("Below"));
    frames(1);
    EXPECT_EQ(name(), "none");
    probe().clicks.clear();
    key(kb::Key::Enter);
    EXPECT_EQ(probe().clicks, (std::vector<std::string>{"keyed"}));

    // Selecting a hidden button then showing it in the same frame keeps it (a menu opening).
    engine().find("EndMenu")->setShown(false);
    es.setSelected(engine().find("EndMenu/Next"));
    engine().find("EndMenu")->setShown(true);
    frames(1);
    EXPECT_EQ(name(), "Next");
}

TEST_F(InputScene, TheSelectedButtonIsDrawnInAFrameJustOutsideIt) {
    start(kMenu);
    frames(1);
    kb::DrawList list;
    // The frame is found by its colour, pure white. That works while nothing else in this menu is
    // drawn in it, which the first check, expecting no such vertex, confirms.
    const uint32_t frame = kb::packColor({1.f, 1.f, 1.f, 1.f});
    // Rebuilds the draw list on each call and returns the number of white vertices. The bounds
    // start inside out, so they mean something only when the count is above zero.
    auto framed = [&](float& x0, float& x1, float& y0, float& y1) {
        kb::buildDrawList(engine(), list);
        x0 = y0 = 1e9f, x1 = y1 = -1e9f;
        int n = 0;
        for (const kb::Vertex& v : list.ui)
            if (v.rgba == frame) {
                x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
                ++n;
            }
        return n;
    };
    float x0, x1, y0, y1;
    EXPECT_EQ(framed(x0, x1, y0, y1), 0) << "nothing selected, nothing framed";
    engine().eventSystem().setSelected(engine().find("Restart"));
    ASSERT_GT(framed(x0, x1, y0, y1), 0);
    // Restart sits at 390,360, 200 x 80; the white frame reaches 6 beyond it all round.
    EXPECT_NEAR(x0, 284, 1e-3f);
    // Half the size plus the rim on each side: 390 - 106 = 284 and 390 + 106 = 496 across, 360 -
    // 46 = 314 and 360 + 46 = 406 up.
    EXPECT_NEAR(x1, 496, 1e-3f);
    EXPECT_NEAR(y0, 314, 1e-3f);
    EXPECT_NEAR(y1, 406, 1e-3f);
    // Drawn under the button's own image, so the image covers all but the rim.
    size_t firstFrame = list.ui.size(), firstImage = list.ui.size();
    // Finds the first vertex of each colour. Both indices start at the list's size, so a frame
    // that is not found cannot come out as the smaller one.
    for (size_t i = 0; i < list.ui.size(); ++i) {
        if (list.ui[i].rgba == frame) firstFrame = std::min(firstFrame, i);
        // Must be the same colour as the #224466 of Restart's Image in kMenu; change the two
        // together.
        if (list.ui[i].rgba == kb::packColor({0x22 / 255.f, 0x44 / 255.f, 0x66 / 255.f, 1})) firstImage = std::min(firstImage, i);
    }
    EXPECT_LT(firstFrame, firstImage);
}

// ---- Pointer capture --------------------------------------------------------------------------

TEST_F(InputScene, PointerCaptureIsKeptAsAskedHeadlessAndEveryEngineStartsFree) {
    start();
    EXPECT_FALSE(kb::pointerCaptured());
    kb::setPointerCaptured(true);
    frames(2);
    EXPECT_TRUE(kb::pointerCaptured());
    kb::setPointerCaptured(false);
    EXPECT_FALSE(kb::pointerCaptured());
    kb::setPointerCaptured(true);
    // The old engine is destroyed before the new one is made, so the two do not exist side by
    // side. The wish to capture is set through free functions, not through an engine, so a new
    // engine has to clear it.
    eng.reset();
    eng = std::make_unique<kb::Engine>(assets);
    EXPECT_FALSE(kb::pointerCaptured());
}

// ---- The window's events ------------------------------------------------------------------------

// A real window on SDL's offscreen driver, fed with synthetic SDL events.
struct WindowEvents : ::testing::Test {
    std::unique_ptr<kb::DesktopWindow> window;
    // There is no engine in these tests; this input is fed by the window and advanced by pump().
    kb::Input input;
    void SetUp() override {
        // Set before the window opens, because SDL picks its video driver when its video part
        // starts; the 1 replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string error;
        window = kb::DesktopWindow::open(1280, 720, false, error);
        // Skipping leaves SetUp() at once and the test body does not run, but TearDown() still
        // does, with a null window, which reset() accepts.
        if (!window) GTEST_SKIP() << "no offscreen window here: " << error;
        kb::setPointerCaptured(false);
        // Takes in whatever events opening the window has queued, so that they do not mix with
        // those of the test.
        pump();
    }
    void TearDown() override {
        window.reset();
        kb::setPointerCaptured(false);
    }
    // Stands for one frame: the window turns SDL's queue into input events, and these are applied
    // between beginSample() and endSample(). Events pushed before the same pump() therefore share
    // a frame.
    void pump() {
        window->pump(input);
        for (const kb::Input::Ev& e : input.beginSample()) input.apply(e);
        input.endSample();
    }
    void mouseButton(bool down, int x, int y) {
        // Zeroed, so fields not set here are 0. SDL copies the event into its queue, so a local is
        // enough.
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x, e.button.y = y;
        SDL_PushEvent(&e);
    }
    // Takes SDL's convention: x and y are the new position, dx and dy the motion, with y growing
    // downwards.
    void motion(int x, int y, int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x, e.motion.y = y, e.motion.xrel = dx, e.motion.yrel = dy;
        SDL_PushEvent(&e);
    }
    void ctrl(bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = SDL_SCANCODE_LCTRL;
        e.key.keysym.sym = SDLK_LCTRL;
        SDL_PushEvent(&e);
    }
    // SDL gives finger positions as fractions of the window from 0 to 1, not as pixels.
    void finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x, e.tfinger.y = y;
        SDL_PushEvent(&e);
    }
    void focus(bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&e);
    }
    // The same letters as in the touch test above, and the same reliance on the order of the
    // phases.
    std::string touches() const {
        std::string s;
        for (const kb::Touch& t : input.touches()) s += std::to_string(t.id) + "BMSE"[static_cast<int>(t.phase)] + " ";
        return s;
    }
};

// The mouse is the desktop's pointer and no touch (the Gunner mode aims it at
// the desktop's sensitivity, held or not); fingers are touches, each its own.
TEST_F(WindowEvents, TheLeftButtonAndLeftCtrlHoldFire1AndFingersAreTouchesOfTheirOwn) {
    mouseButton(true, 640, 360);
    pump();
    EXPECT_TRUE(input.buttonDown("Fire1"));
    EXPECT_TRUE(input.pointerHeld());
    EXPECT_EQ(touches(), "") << "a held mouse button is no finger on the screen";
    motion(700, 300, 60, -60);
    pump();
    EXPECT_EQ(touches(), "");
    EXPECT_FLOAT_EQ(input.axis("Mouse X"), 6) << "60 pixels right";
    EXPECT_FLOAT_EQ(input.axis("Mouse Y"), 6) << "60 pixels up (SDL counts down)";
    ctrl(true);
    mouseButton(false, 700, 300);
    pump();
    EXPECT_TRUE(input.button("Fire1") && !input.buttonUp("Fire1")) << "left Ctrl still holds it";
    ctrl(false);
    pump();
    EXPECT_TRUE(input.buttonUp("Fire1"));

    // Fingers take the lowest free numbers; the first one down is the pointer.
    finger(SDL_FINGERDOWN, 77, 0.25f, 0.5f);
    finger(SDL_FINGERDOWN, 78, 0.75f, 0.5f);
    pump();
    EXPECT_EQ(touches(), "0B 1B ");
    EXPECT_EQ(input.touches()[1].position, (Vec2{960, 360}));
    EXPECT_EQ(input.pointerFinger(), 0);
    EXPECT_EQ(input.pointerPosition(), (Vec2{320, 360}));
    EXPECT_TRUE(input.buttonDown("Fire1")) << "a finger holds it: lifted, it fires";
    finger(SDL_FINGERUP, 77, 0.25f, 0.5f);
    pump();
    EXPECT_EQ(touches(), "0E 1S ");
    EXPECT_FALSE(input.pointerHeld()) << "the pointer's finger lifted";
    EXPECT_TRUE(input.button("Fire1") && !input.buttonUp("Fire1")) << "the other finger still holds it";
    finger(SDL_FINGERDOWN, 79, 0.5f, 0.5f);
    pump();
    EXPECT_EQ(touches(), "1S 0B ") << "a new finger takes the number freed (listed in landing order)";
    EXPECT_EQ(input.pointerFinger(), 0) << "and the pointer, free again";
    // Focus loss lets go of every touch and of Fire1.
    ctrl(true);
    pump();
    focus(false);
    pump();
    EXPECT_EQ(touches(), "1E 0E ");
    EXPECT_TRUE(input.buttonUp("Fire1"));
}

// Relative motion made while the window is away (its focus lost, or minimised)
// is no aim: dropped, and so is the motion in the frame it comes back and the
// next (where a pointer captured again jumps).
TEST_F(WindowEvents, MotionMadeWhileTheWindowIsAwayAndOnItsReturnIsDropped) {
    auto windowEvent = [](Uint8 which) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = which;
        SDL_PushEvent(&e);
    };
    struct Case {
        const char* what;
        Uint8 away, back;
    } cases[] = {
        {"focus", SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
        {"minimised", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        motion(700, 300, 40, 0);
        pump();
        EXPECT_FLOAT_EQ(input.axis("Mouse X"), 4) << "the window has the player";
        windowEvent(c.away);
        pump();
        motion(700, 300, 300, -50);
        pump();
        EXPECT_FLOAT_EQ(input.axis("Mouse X"), 0) << "made while away";
        EXPECT_FLOAT_EQ(input.axis("Mouse Y"), 0);
        motion(700, 300, 200, 0);
        windowEvent(c.back);
        motion(700, 300, 60, 0);
        pump();
        EXPECT_FLOAT_EQ(input.axis("Mouse X"), 0) << "queued before the return, and on it";
        motion(700, 300, 60, 0);
        pump();
        EXPECT_FLOAT_EQ(input.axis("Mouse X"), 0) << "the frame after the return";
        motion(700, 300, 20, 0);
        pump();
        EXPECT_FLOAT_EQ(input.axis("Mouse X"), 2) << "and then it aims again";
    }
}

// The mouse counts through the player's aim settings; a finger's drag as it is.
TEST_F(WindowEvents, TheMouseCountsThroughThePlayersAimAndAFingersDragAsItIs) {
    input.setPlayerAim(0.2f, true);
    motion(700, 300, 60, -60);
    pump();
    EXPECT_FLOAT_EQ(input.axis("Mouse X"), 1.2f);
    EXPECT_FLOAT_EQ(input.axis("Mouse Y"), -1.2f) << "up, turned over";
    finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f);
    pump();
    SDL_Event e{};
    e.type = SDL_FINGERMOTION;
    e.tfinger.fingerId = 5;
    e.tfinger.x = 0.55f, e.tfinger.y = 0.5f, e.tfinger.dx = 0.05f;
    SDL_PushEvent(&e);
    pump();
    EXPECT_FLOAT_EQ(input.axis("Mouse X"), 6.4f) << "64 pixels of drag at the axes' own scale";
    finger(SDL_FINGERUP, 5, 0.55f, 0.5f);
    pump();
}

// Two states are told apart: kb::pointerCaptured() is what the game asked for, and
// pointerCapturedNow() is what the window is doing. The window follows the wish at each pump(),
// but only while it has the focus.
TEST_F(WindowEvents, TheCapturedPointerIsLetGoOutOfFocusAndTakenBackOnReturn) {
    EXPECT_FALSE(window->pointerCapturedNow());
    kb::setPointerCaptured(true);
    pump();
    EXPECT_TRUE(window->pointerCapturedNow());
    EXPECT_TRUE(SDL_GetRelativeMouseMode() || SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE)
        << "relative motion, or at least a hidden cursor where relative mode is refused";
    // Captured, the mouse aims and fires but presses nothing under the hidden cursor.
    mouseButton(true, 640, 360);
    // The position stays the same while the motion is 30, so the axis must come from the relative
    // motion: 30 * 0.1 = 3. A difference of positions would give 0.
    motion(640, 360, 30, 0);
    pump();
    EXPECT_TRUE(input.buttonDown("Fire1"));
    EXPECT_FALSE(input.pointerHeld());
    EXPECT_FLOAT_EQ(input.axis("Mouse X"), 3);
    mouseButton(false, 640, 360);
    pump();
    EXPECT_TRUE(input.buttonUp("Fire1"));
    focus(false);
    pump();
    EXPECT_FALSE(window->pointerCapturedNow());
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    // The cursor must be visible again too, since the player is now working outside the game.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_TRUE(kb::pointerCaptured()) << "the game's wish outlasts the focus";
    // The game does not ask again; the wish it left standing is enough for the window to take the
    // pointer back.
    focus(true);
    pump();
    EXPECT_TRUE(window->pointerCapturedNow());
    // Withdrawing the wish frees the pointer at the next pump() even though the window keeps the
    // focus.
    kb::setPointerCaptured(false);
    pump();
    EXPECT_FALSE(window->pointerCapturedNow());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

}  // namespace
