// The engine's promises to components: callback order, activity, routines, scenes.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/harness.h"

namespace {

using kb::Component;

// Records every callback it receives into one shared list.
std::vector<std::string> g_calls;

class Recorder : public Component {
public:
    // Set from the scene text through declare, so two Recorders in one scene can be told apart in
    // the shared list. Left unset, entries read like "r.create".
    std::string label = "r";
    static void declare(kb::Fields<Recorder>& f) { f.add("label", &Recorder::label); }
    void note(const char* what) { g_calls.push_back(label + "." + what); }
    void onCreate() override { note("create"); }
    void onEnable() override { note("enable"); }
    void onDisable() override { note("disable"); }
    void onStart() override { note("start"); }
    void onUpdate() override { note("update"); }
    void onLateUpdate() override { note("late"); }
    void onPhysicsStep() override { note("step"); }
    void onGui() override { note("gui"); }
    void onDestroy() override { note("destroy"); }
};

// Waits one second twice, noting each wake-up.
class Waiter : public Component {
public:
    std::vector<double> wakes;
    bool lasting = false;  // started to last until destroyed
    static void declare(kb::Fields<Waiter>& f) { f.add("lasting", &Waiter::lasting); }
    void onStart() override {
        // The life is chosen once, when the routine starts. A scene must therefore give lasting in
        // its text; changing the field after the first run has no effect on a routine already
        // going.
        startRoutine(run(), lasting ? kb::RoutineLife::UntilDestroyed : kb::RoutineLife::WhileShown);
    }
    // The second wait begins only when the first has ended, so a routine started near time 0 notes
    // about 1 and 2. The times are game time, which lets the tests tell a paused clock from a
    // running one.
    kb::Routine run() {
        co_await kb::wait(1);
        wakes.push_back(kb::gameTime().time);
        co_await kb::wait(1);
        wakes.push_back(kb::gameTime().time);
    }
};

struct Lifecycle : test::SceneTest {
    // Both types are registered before any scene text can name them. The call list is a global
    // that outlives a single test, so it is emptied here or entries from an earlier test would
    // break the exact comparisons.
    void SetUp() override {
        kb::Registry::get().add<Recorder>("Recorder");
        kb::Registry::get().add<Waiter>("Waiter");
        g_calls.clear();
        SceneTest::SetUp();
    }
};

TEST_F(Lifecycle, CallbacksComeInTheDocumentedOrder) {
    writeScene("order",
               "object A\n"
               "  component Recorder label=a\n"
               "  object B shown=false\n"
               "    component Recorder label=b\n");
    load("order");
    // B is hidden, so it is created but not enabled. Creation runs through the whole scene before
    // the first enable, which is why b.create stands ahead of a.enable.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.create", "b.create", "a.enable"}));
    g_calls.clear();
    frames(2);  // 2/60 s: one physics step of 0.02 s happens in the second frame
    // After one frame 0.0167 s have gathered, less than a step; after two, 0.0333 s, enough for
    // one. The step comes ahead of its frame's update, and start appears in the first frame only.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.start", "a.update", "a.late", "a.gui", "a.step", "a.update", "a.late", "a.gui"}));
    g_calls.clear();
    engine().find("B")->setShown(true);
    frames(1);
    EXPECT_EQ(g_calls[0], "b.enable");
    // Gives the index of a call's first appearance. A call that never came gives the list's size,
    // so the comparisons below fail when their left-hand call is missing.
    auto at = [&](const char* what) { return std::find(g_calls.begin(), g_calls.end(), what) - g_calls.begin(); };
    EXPECT_LT(at("b.start"), at("b.update")) << "first run comes before the first per-frame call";
    EXPECT_LT(at("a.update"), at("b.update")) << "per-frame calls go in scene order";
    g_calls.clear();
    // No frame runs before the check, so the disable calls must come from within setShown itself,
    // parent first.
    engine().find("A")->setShown(false);  // hides B through its parent
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.disable", "b.disable"}));
    // shownSelf is the object's own flag, which hiding the parent leaves alone; shown also takes
    // the parents into account.
    EXPECT_TRUE(engine().find("B")->shownSelf());
    EXPECT_FALSE(engine().find("B")->shown());
    g_calls.clear();
    engine().destroy(engine().find("A"));
    EXPECT_TRUE(g_calls.empty()) << "destruction waits for the end of the frame";
    frames(1);
    // Both were already disabled by the hiding above, so destruction adds no second disable.
    // Destroying A takes its child along, parent first.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.destroy", "b.destroy"}));
    EXPECT_EQ(engine().find("A"), nullptr);
}

TEST_F(Lifecycle, AComponentCanStartSwitchedOff) {
    writeScene("off", "object A\n  component Recorder label=a enabled=false\n");
    load("off");
    frames(2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.create"})) << "created, but never enabled or run";
    engine().find("A")->components().front()->setEnabled(true);
    frames(1);
    // The list was not cleared, so index 0 still holds a.create and the new calls follow from
    // index 1.
    EXPECT_EQ(g_calls[1], "a.enable");
    EXPECT_EQ(g_calls[2], "a.start");
}

TEST_F(Lifecycle, RoutinesWaitGameTimeAndStandStillWhilePaused) {
    writeScene("wait", "object W\n  component Waiter\n");
    load("wait");
    auto* w = engine().find("W")->get<Waiter>();
    runFor(0.5);
    // The pause falls halfway through the first wait. Two seconds of real time would be enough to
    // end it, so an empty list shows that waits follow the scaled clock.
    engine().time().timeScale = 0;  // paused for two seconds of real time
    runFor(2.0);
    EXPECT_TRUE(w->wakes.empty());
    engine().time().timeScale = 1;
    runFor(2.0);
    ASSERT_EQ(w->wakes.size(), 2u);
    // A routine can only wake on a frame, so it may be up to one frame of 1/60 s late; the small
    // extra term allows for rounding.
    EXPECT_NEAR(w->wakes[0], 1.0, 1.0 / 60 + 1e-6);
    EXPECT_NEAR(w->wakes[1], 2.0, 1.0 / 60 + 1e-6);
}

TEST_F(Lifecycle, HidingAnObjectEndsItsRoutinesForGood) {
    writeScene("hide", "object W\n  component Waiter\n");
    load("hide");
    auto* w = engine().find("W")->get<Waiter>();
    runFor(0.5);
    engine().find("W")->setShown(false);
    // Shown again with no frame between, the object still does not get its routine back. onStart
    // does not run a second time either, or the 3 s below would bring new wakes.
    engine().find("W")->setShown(true);
    runFor(3);
    EXPECT_TRUE(w->wakes.empty());
}

TEST_F(Lifecycle, ALastingRoutineOutlivesHidingButNotDestruction) {
    writeScene("last", "object W\n  component Waiter lasting=true\nobject V\n  component Waiter lasting=true\n");
    load("last");
    auto* w = engine().find("W")->get<Waiter>();
    auto* v = engine().find("V")->get<Waiter>();
    runFor(0.5);
    engine().find("W")->setShown(false);
    // Now 1.2 s in: past the first wake at 1 s, short of the second at 2 s, so exactly one is
    // expected of each.
    runFor(0.7);
    EXPECT_EQ(w->wakes.size(), 1u) << "woke while hidden";
    EXPECT_EQ(v->wakes.size(), 1u);
    // V goes in the middle of its second wait. The pointer v must not be read after this; only w
    // is checked below.
    engine().destroy(engine().find("V"));  // its routine goes with it (a sanitizer run sees no use after free)
    runFor(3);
    EXPECT_EQ(w->wakes.size(), 2u);
}

TEST_F(Lifecycle, FocusChangesReachActiveComponentsOnce) {
    struct Focus : Component {
        std::vector<bool> seen;
        void onFocusChanged(bool f) override { seen.push_back(f); }
    };
    kb::Registry::get().add<Focus>("Focus");
    writeScene("focus", "object A\n  component Focus\nobject B shown=false\n  component Focus\n");
    load("focus");
    runFor(0.1);
    engine().setFocused(false);
    engine().setFocused(false);  // no change, no call
    engine().setFocused(true);
    // Three calls give two entries. The first false is heard because the engine counts as focused
    // before the test changes it.
    EXPECT_EQ(engine().find("A")->get<Focus>()->seen, (std::vector<bool>{false, true}));
    EXPECT_TRUE(engine().find("B")->get<Focus>()->seen.empty()) << "hidden objects hear nothing";
}

TEST_F(Lifecycle, DelayedDestructionUsesGameTime) {
    writeScene("later", "object X\n");
    load("later");
    // The checks at 0.9 s and 1.1 s bracket the delay of 1 s with several frames to spare on each
    // side. The object is looked up afresh each time because a held pointer would dangle.
    engine().destroy(engine().find("X"), 1.0f);
    runFor(0.9);
    EXPECT_NE(engine().find("X"), nullptr);
    runFor(0.2);
    EXPECT_EQ(engine().find("X"), nullptr);
}

TEST_F(Lifecycle, KeptObjectsSurviveSceneLoadsAndReferencesToOthersGoAbsent) {
    writeScene("one", "object Keeper keep=true\nobject Gone\n");
    writeScene("two", "object Fresh\n");
    load("one");
    // A reference, unlike a plain pointer, can be tested after its object has gone.
    kb::ObjectRef gone(engine().find("Gone"));
    engine().loadScene("two");
    EXPECT_TRUE(gone) << "loading happens at the end of the frame";
    frames(1);
    EXPECT_FALSE(gone);
    EXPECT_NE(engine().find("Keeper"), nullptr);
    EXPECT_NE(engine().find("Fresh"), nullptr);
    EXPECT_EQ(engine().activeSceneName(), "two");
}

// Bad scene files name the file, the line, the object and the field.
TEST_F(Lifecycle, SceneErrorsNameFileLineObjectAndField) {
    struct Case {
        const char* text;
        // Matched as a part of the message, so some cases give only its telling end and leave out
        // file and line.
        const char* expect;
    } cases[] = {
        {"object A\n  component Nope\n", "bad.scene:2: object 'A': unknown component type 'Nope'"},
        {"object A\n  component Recorder label=x\n    colour=red\n", "bad.scene:3: object 'A' component Recorder field 'colour': no such field"},
        {"object A\n  component Camera size=big\n", "bad.scene:2: object 'A' component Camera field 'size': 'big' is not a number"},
        {"object A pos=1,x\n", "bad.scene:1: object 'A': 'x' is not a number"},
        {"object A\n  component TextLabel text=\"open\n", "bad.scene:2: unclosed quote"},
        {"thing A\n", "bad.scene:1: unknown statement 'thing'"},
        // Numbers a scene can write but nothing means.
        {"object A pos=nan,0.9\n", "bad.scene:1: object 'A': 'nan' is not a finite number"},
        {"object A pos=inf,0\n", "bad.scene:1: object 'A': 'inf' is not a finite number"},
        {"object A scale=nan\n", "'nan' is not a finite number"},
        {"object A rot=nan\n", "'nan' is not a finite number"},
        {"object A pos=1e39,0\n", "'1e39' is too large a number"},
        {"object A\n  component RigidBody2D angularDamping=-1\n", "bad.scene:2: object 'A' component RigidBody2D field 'angularDamping': '-1' is out of range (0 to 1000)"},
        {"object A\n  component RigidBody2D linearDamping=nan\n", "field 'linearDamping': 'nan' is not a finite number"},
        {"object A\n  component RigidBody2D mass=0\n", "'0' is out of range (0.001 to 1e+06)"},
        {"object A\n  component RigidBody2D mass=1e38\n", "'1e38' is out of range"},
        {"object A\n  component CircleCollider2D friction=-0.5\n", "field 'friction': '-0.5' is out of range (0 to 100)"},
        {"object A\n  component RigidBody2D\n  component RigidBody2D\n", "bad.scene:3: object 'A': a second RigidBody2D (one per object)"},
        {"object A\n  component Buttons\nobject B\n  component Buttons\n", "bad.scene:4: object 'B': a second Buttons in the scene"},
    };
    for (auto& c : cases) {
        writeScene("bad", c.text);
        try {
            // Loads at once instead of at the end of the frame, so the error reaches this try
            // block directly.
            engine().loadSceneNow("bad");
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const kb::AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
        EXPECT_EQ(engine().find("A"), nullptr) << "a failed load leaves nothing half-built";
    }
}

// A prefab that reaches itself, directly or through others, is a named cycle;
// nesting has one limit for the whole tree, through prefabs too.
TEST_F(Lifecycle, PrefabCyclesAndDeepNestingAreErrorsNotCrashes) {
    writePrefab("selfchild", "object X\n  object Y prefab=selfchild\n");
    writePrefab("ping", "object P\n  object Q prefab=pong\n");
    writePrefab("pong", "object R prefab=ping\n");
    std::string chain;
    // c0 to c199 each hold an object made from the next prefab, and c200 ends the chain. No prefab
    // repeats, so this must trip the depth limit and not the cycle check.
    for (int i = 0; i < 200; ++i) {
        std::string text = "object C\n  object D prefab=c";
        text += std::to_string(i + 1);
        text += '\n';
        // (Built by appending: GCC 12 warns falsely of overlapping copies in "c" + std::string.)
        std::string name = "c";
        name += std::to_string(i);
        writePrefab(name, text);
    }
    writePrefab("c200", "object End\n");
    writePrefab("holder", "object H\n  object I prefab=gone\n");
    std::string deep;
    for (int i = 0; i < 10000; ++i) {
        deep.append(static_cast<size_t>(i), ' ');
        deep += "object N" + std::to_string(i) + "\n";
    }
    struct Case {
        // A std::string, unlike in the test above, because the deep scene is built at run time.
        std::string text;
        const char* expect;
    } cases[] = {
        {"object A prefab=selfchild\n", "prefab cycle: prefabs/selfchild.prefab -> prefabs/selfchild.prefab"},
        {"object A prefab=ping\n", "prefab cycle: prefabs/ping.prefab -> prefabs/pong.prefab -> prefabs/ping.prefab"},
        {"object A prefab=c0\n", "objects nest more than 64 deep (through prefabs)"},
        {deep, "bad.scene:65: objects nest more than 64 deep"},
        // A missing prefab is told at the line that asks for it, in the scene or in another prefab.
        {"object A\n  object B prefab=nothere\n", "bad.scene:2: no such prefab 'nothere'"},
        {"object A prefab=holder\n", "holder.prefab:2: no such prefab 'gone'"},
    };
    for (auto& c : cases) {
        writeScene("bad", c.text);
        try {
            engine().loadSceneNow("bad");
            // Cut to 40 characters so that a failure does not print the whole deep scene.
            ADD_FAILURE() << "no error for: " << c.text.substr(0, 40);
        } catch (const kb::AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
        EXPECT_EQ(engine().find("A"), nullptr);
    }
}

TEST_F(Lifecycle, AByteOrderMarkOpensASceneFile) {
    // The three bytes are the UTF-8 byte order mark. The hex escape ends at the "o" only because
    // that is no hex digit; a statement beginning with a to f would need the string split.
    writeScene("bom", "\xEF\xBB\xBFobject A\n  component Recorder\n");
    load("bom");
    EXPECT_NE(engine().find("A"), nullptr);
}

TEST_F(Lifecycle, AComponentReferenceGoesAbsentWithItsComponent) {
    writeScene("ref", "object A\n  component Recorder\n");
    load("ref");
    kb::Object* a = engine().find("A");
    kb::Ref<Recorder> ref(a->get<Recorder>());
    engine().destroyComponent(*a->get<Recorder>());
    // One frame is run so that the removal has taken place before the reference is read.
    runFor(1.0 / 60);
    EXPECT_EQ(ref.get(), nullptr) << "the object lives on, the component is gone";
    // The reference must stay absent even if the new component lands where the old one was, so
    // comparing addresses would not be enough.
    a->add<Recorder>();  // a new one, possibly at the same address
    EXPECT_EQ(ref.get(), nullptr);
}

TEST_F(Lifecycle, ARoutineThatThrowsReachesTheFrameLikeACallback) {
    struct Thrower : Component {
        void onStart() override { startRoutine(run()); }
        kb::Routine run() {
            co_await kb::wait(0.5);
            throw kb::AssetError("bad.asset:3: unreadable");
        }
    };
    kb::Registry::get().add<Thrower>("Thrower");
    writeScene("throw", "object T\n  component Thrower\n");
    load("throw");
    // Ends before the throw at 0.5 s and stands outside the expectation, so an error that came too
    // early would fail the test. The next 0.2 s cross that moment.
    runFor(0.4);
    EXPECT_THROW(runFor(0.2), kb::AssetError);
}

TEST_F(Lifecycle, PrefabCopiesTakeOverridesAndResolveTheirOwnReferences) {
    writePrefab("pair",
                "object Pair\n"
                "  component Recorder label=root\n"
                "  object Left\n"
                "    component Camera size=2\n");
    // The set line names a child within the copy and then a component's field. Only First is given
    // one, so Second shows whether an override leaks into other copies.
    writeScene("uses",
               "object First prefab=pair pos=1,2\n"
               "  set Left Camera.size=7\n"
               "object Second prefab=pair\n");
    load("uses");
    // Both copies have a Left, so the path starts from the name the scene gave each copy, not from
    // the prefab's own Pair.
    EXPECT_FLOAT_EQ(engine().find("First/Left")->get<kb::Camera>()->size, 7);
    EXPECT_FLOAT_EQ(engine().find("Second/Left")->get<kb::Camera>()->size, 2);
    EXPECT_FLOAT_EQ(engine().find("First")->position().x, 1);
    kb::Object* copy = engine().instantiatePrefab("pair");
    // A copy made while running starts from the prefab's value of 2, not from the 7 set on First.
    // The search here is made from the copy, so it needs no path.
    EXPECT_EQ(copy->find("Left")->get<kb::Camera>()->size, 2);
}

}  // namespace
