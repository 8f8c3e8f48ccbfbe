// The driver script: how it reads names, and what it lets a headless run see
// of sound and fades.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/audio/audio.h"
#include "platform/play/driver.h"
#include "tests/harness.h"

namespace {

// ---- Reading names ----------------------------------------------------------------

TEST(DriverNames, QuotedNamesReadWithTheirBlanksAndPlainNamesAsBefore) {
    // The C++ string escapes sit on top of the script's own: the row for say "hi" reaches the
    // parser with a backslash before each inner quote, and the parser must take those backslashes
    // off. The third row shows that tabs separate words as spaces do, that two blanks inside
    // quotes both stay, and that a carriage return after the closing quote is ignored.
    struct Case {
        const char* line;
        kb::DriverCommand::Kind kind;
        const char* name;
    } cases[] = {
        {"1 dump \"Main Camera\"", kb::DriverCommand::Dump, "Main Camera"},
        {"1 press \"Main Camera\"   ", kb::DriverCommand::Press, "Main Camera"},
        {"1\trelease\t\"a  b\"\r", kb::DriverCommand::Release, "a  b"},
        {"1 click \"say \\\"hi\\\"\"", kb::DriverCommand::Click, "say \"hi\""},
        {"1 dump \"back\\\\slash\"", kb::DriverCommand::Dump, "back\\slash"},
        {"1 dump \"two\\nlines\"", kb::DriverCommand::Dump, "two\nlines"},
        {"1 dump \"#not a comment\"", kb::DriverCommand::Dump, "#not a comment"},
        {"1 dump \"Plain\"", kb::DriverCommand::Dump, "Plain"},
        // Unquoted names are read as they always were: up to the next blank, quotes and all.
        {"1 dump Vehicle", kb::DriverCommand::Dump, "Vehicle"},
        {"1 press Bob\"s", kb::DriverCommand::Press, "Bob\"s"},
        {"1 dump Menu/Sound/Icon", kb::DriverCommand::Dump, "Menu/Sound/Icon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        kb::Driver d = kb::Driver::parse(std::string(c.line) + "\n", "names.script");
        // Fatal on purpose: the next lines index the first command, which would read past the end
        // if the line had given none.
        ASSERT_EQ(d.commands().size(), 1u);
        EXPECT_EQ(d.commands()[0].kind, c.kind);
        EXPECT_EQ(d.commands()[0].name, c.name);
    }
}

TEST(DriverNames, ABadQuoteIsOneErrorNamingFileAndLine) {
    // Each row pins the whole message, with the line counted from 1: the first row's bad quote is
    // on the second line, so it says 2. In the Gas row the quote after the backslash is an escaped
    // one and closes nothing, and the message shows the name with that escape already resolved.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 sounds\n1 dump \"Main Camera\n", "s.script:2: no closing quote after \"Main Camera"},
        {"1 press \"Gas\\\"\n", "s.script:1: no closing quote after \"Gas\""},
        {"1 dump \"Main\"Camera\n", "s.script:1: a blank must follow the closing quote of a name"},
        {"1 dump \"tab\\t\"\n", "s.script:1: unknown escape '\\t' in a quoted name (\\\" is a quote, \\\\ a backslash)"},
        {"1 dump \"\"\n", "s.script:1: the object name is empty"},
        {"1 dump \"Main\" \"Camera\"\n", "s.script:1: only an object name may be quoted, not \"Camera\""},
        {"1 key \"up\" down\n", "s.script:1: only an object name may be quoted, not \"up\""},
        {"\"1\" quit\n", "s.script:1: only an object name may be quoted, not \"1\""},
        {"1 dump Main Camera\n", "s.script:1: expected 'dump NAME'"},
        {"1 sounds now\n", "s.script:1: expected 'sounds'"},
        {"1 sources all\n", "s.script:1: expected 'sources'"},
        {"1 type\n", "s.script:1: expected 'type TEXT'"},
        {"1 type Ann Lee\n", "s.script:1: expected 'type TEXT'"},
        {"1 type \"\"\n", "s.script:1: the typed text is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only an AssetError counts as a refusal. A script that parses is noted as a failure and
        // the loop goes on to the next row, while an exception of another type leaves the loop and
        // fails the test.
        try {
            kb::Driver::parse(c.text, "s.script");
            ADD_FAILURE() << "parsed";
        } catch (const kb::AssetError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    // A comment line is never read for quotes.
    EXPECT_TRUE(kb::Driver::parse("# dump \"unclosed\n", "s.script").commands().empty());
}

// The round trip through scriptName and parse must hold for a name with a blank at either end, a
// tab, a line break, a backslash or a leading quote. It does not care which written form was
// chosen, so the two checks after the loop pin that plain names get no quotes and names with
// blanks do.
TEST(DriverNames, EveryNameWrittenForAScriptReadsBackAsItself) {
    for (const std::string name : {"Vehicle", "Main Camera", "a\tb", "\"quoted\"", "say \"hi\"", "back\\slash x",
                                   "two\nlines", "Bob\"s", " lead", "trail "}) {
        SCOPED_TRACE(name);
        const std::string written = kb::Driver::scriptName(name);
        // The written name goes in as it is, so any quotes it needs must already be part of what
        // scriptName returned.
        kb::Driver d = kb::Driver::parse("1 dump " + written + "\n", "w.script");
        ASSERT_EQ(d.commands().size(), 1u);
        EXPECT_EQ(d.commands()[0].name, name);
    }
    EXPECT_EQ(kb::Driver::scriptName("Vehicle"), "Vehicle") << "plain names stay plain";
    EXPECT_EQ(kb::Driver::scriptName("Main Camera"), "\"Main Camera\"");
}

// ---- Sound and fades, seen from a script ----------------------------------------------

struct Observed : test::GameTest {};

// Each script runs headless on a fresh session and is judged only by the log lines it leaves. In
// the switch case the click on Language at 1.5 s falls while sound is off, so the listing at 2 s
// holds only its end line; the click at 2.5 s turns sound on and is itself heard, so 3 s lists one
// tap. The music of the first listing does not come again, since a listing gives only the starts
// since the one before.
TEST_F(Observed, SoundsSourcesAndFadesShowInTheLog) {
    struct Case {
        const char* what;
        const char* scene;
        const char* script;
        // This is a plain substring, so its exact form matters: "source Vehicle" with a blank
        // picks the lines of the sources command, while a started sound writes "source=Vehicle"
        // and is left out.
        const char* watch;  // the log lines compared are those holding this
        std::vector<std::string> lines;
        // Last and with a default, so that a row can leave it out. The first row sets 0.45 to show
        // that a pickup sounds at its own source's volume: Pickup1 is logged at 1.000 and Pickup2
        // at 0.450.
        float pickup2Volume = 1;
    } cases[] = {
        {"each pickup's own sound at the volume of its source, after the bike's pickup tick",
         "level1",
         "0 press Gas\n20 sounds\n20 quit\n",
         " info sound",
         {"20.000 info sound engine source=Vehicle volume=0.200 pitch=1.000",
          "20.000 info sound click source=PickupSense volume=1.000 pitch=1.000",
          "20.000 info sound pickup source=Pickup1 volume=1.000 pitch=1.000",
          "20.000 info sound click source=PickupSense volume=1.000 pitch=1.000",
          "20.000 info sound pickup source=Pickup2 volume=0.450 pitch=1.000", "20.000 info sounds end"},
         0.45f},
        {"the engine: 0.9 with the gas let go, 1 held at rest, 1.15 at speed",
         "level1",
         "1 sources\n1 press Gas\n2 sources\n12 sources\n12 quit\n",
         "source Vehicle",
         {"1.000 info source Vehicle clip=engine playing=1 volume=0.200 pitch=0.900",
          "2.000 info source Vehicle clip=engine playing=1 volume=0.200 pitch=1.000",
          "12.000 info source Vehicle clip=engine playing=1 volume=0.200 pitch=1.150"}},
        {"a button's click is silent once the sound switch is off, and sounds again when it is on",
         "home",
         "0.5 sounds\n1 click Sound\n1.5 click Language\n2 sounds\n2.5 click Sound\n3 sounds\n3 quit\n",
         "sound",
         {"0.500 info sound music source=Music volume=0.700 pitch=1.000", "0.500 info sounds end",
          "2.000 info sounds end",
          "3.000 info sound tap source=Sound volume=0.700 pitch=1.000", "3.000 info sounds end"}},
        {"the fade holds at 0.6 through the wait, and the next scene starts opaque",
         "home",
         "0.5 dump \"Main Camera\"\n0.5 click Play\n1.2 dump \"Main Camera\"\n1.4 dump \"Main Camera\"\n"
         "3 dump \"Main Camera\"\n3 quit\n",
         "alpha=",
         {"0.500 info dump \"Main Camera\" shown=1 pos=0.000,0.000,-10.000 rot=0.000,0.000,0.000 alpha=0.613",
          "1.200 info dump \"Main Camera\" shown=1 pos=0.000,0.000,-10.000 rot=0.000,0.000,0.000 alpha=0.600",
          "1.400 info dump \"Main Camera\" shown=1 pos=0.000,0.000,-10.000 rot=0.000,0.000,0.000 alpha=0.947",
          "3.000 info dump \"Main Camera\" shown=1 pos=0.000,0.000,-10.000 rot=0.000,0.000,0.000 alpha=0.000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case's session must end before its data directory is deleted, or it would still
        // be running on files taken away beneath it.
        session.reset();
        std::filesystem::remove_all(dataDir);  // each case starts on a fresh install
        start(c.scene);
        // Done after the scene is loaded and before the script runs, so the pickup already has the
        // new volume when the bike reaches it. A scene without a Pickup2 is left alone.
        if (kb::Object* p = find("Pickup2")) p->get<kb::AudioSource>()->setVolume(c.pickup2Volume);
        // Drops what was logged while starting, because the comparison below is exact: one extra,
        // missing or reordered matching line fails the case.
        kb::Log::get().clearCaptured();
        kb::Driver driver = kb::Driver::parse(c.script, "observe.script");
        ASSERT_EQ(session->runHeadless(&driver), 0);
        EXPECT_EQ(logLines(c.watch), c.lines);
    }
}

// The list of sources is every audio source of the scene, hidden ones too, by name.
TEST_F(Observed, SourcesListsEverySourceOfTheSceneSortedByName) {
    start("level1");
    // Hidden before the run, so that the checks on Goal at the end prove a hidden object's source
    // is still listed.
    find("Goal")->setShown(false);
    kb::Log::get().clearCaptured();
    kb::Driver driver = kb::Driver::parse("0.5 sources\n0.5 quit\n", "sources.script");
    ASSERT_EQ(session->runHeadless(&driver), 0);
    std::vector<std::string> names;
    for (const std::string& l : logLines(" info source ")) {
        // The marker is 13 characters long, blanks included, so the name starts right after it and
        // runs to " clip=". From "0.500 info source Goal clip=win" this takes "Goal", and a name
        // holding blanks would come out whole.
        size_t at = l.find(" info source ") + 13;
        names.push_back(l.substr(at, l.find(" clip=") - at));
    }
    std::vector<kb::AudioSource*> all;
    // An independent count to hold the log against: a walk from the scene's roots through every
    // child with a stack of its own, shown or not. The order of the walk does not matter, as only
    // the total is compared.
    std::vector<kb::Object*> stack(engine().roots().begin(), engine().roots().end());
    while (!stack.empty()) {
        kb::Object* o = stack.back();
        stack.pop_back();
        // The total relies on getAll adding to the vector, not replacing what earlier objects put
        // there.
        o->getAll(all);
        for (int i = 0; i < o->childCount(); ++i) stack.push_back(o->child(i));
    }
    // Without a floor, an empty listing and an empty walk would agree and the test would pass on
    // nothing.
    ASSERT_GE(all.size(), 8u) << "the level's loss, crash, pickup, goal and engine sources";
    EXPECT_EQ(names.size(), all.size());
    // Equal neighbours count as sorted, so two sources on one object, or on objects of the same
    // name, are allowed.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(logLines("source Goal ").size(), 1u);
    EXPECT_EQ(logLines("source Goal clip=win playing=0 volume=1.000 pitch=1.000").size(), 1u);
}

// Whatever shows a colour gives the dump its alpha; the first one on the object speaks.
struct DumpAlpha : test::SceneTest {};

TEST_F(DumpAlpha, TheFirstColourOnTheObjectGivesTheAlpha) {
    // The last two hex digits are the alpha: 40 is 64/255 = 0.251 and 80 is 128/255 = 0.502. Panel
    // has both, so 0.251 in its dump shows that the Image, listed first, wins over the label.
    // Plain has no colour and gets no alpha at all, which differs from Sprite, whose alpha of 00
    // is written as 0.000.
    writeScene("colours",
               "object Plain\n"
               "object Panel\n"
               "  component UIRect\n"
               "  component Image color=#ffffff40\n"
               "  component TextLabel text=\"hi\" color=#ffffff80\n"
               "object Label\n"
               "  component UIRect\n"
               "  component TextLabel text=\"yo\" color=#000000cc\n"
               "object Sprite\n"
               "  component SpriteRenderer color=#ff000000\n"
               "object \"Main Camera\"\n"
               "  component Camera\n"
               "  component Fading alpha=0.25 fadeDir=0\n");
    load("colours");
    struct Case {
        const char* name;
        const char* tail;  // the dump line after its rotation
    } cases[] = {
        {"Plain", "rot=0.000,0.000,0.000"},
        {"Panel", "rot=0.000,0.000,0.000 alpha=0.251 text=\"hi\""},
        {"Label", "rot=0.000,0.000,0.000 alpha=0.800 text=\"yo\""},
        {"Sprite", "rot=0.000,0.000,0.000 alpha=0.000"},
        {"Main Camera", "rot=0.000,0.000,0.000 alpha=0.250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = kb::Driver::describe(c.name, engine().find(c.name));
        // The +1 drops the blank before "rot=". If the marker is missing, find gives npos and the
        // sum wraps to 0, so the whole line is compared and the row fails instead of throwing.
        EXPECT_EQ(line.substr(line.find(" rot=") + 1), c.tail) << line;
    }
    // rfind from position 0 can match only at the start, so this asks whether the line begins with
    // the quoted name, the form a script can read back.
    EXPECT_EQ(kb::Driver::describe("Main Camera", engine().find("Main Camera")).rfind("dump \"Main Camera\" shown=1", 0), 0u);
}

// What the backend was asked to start reaches the driver once, whichever backend it is.
TEST(StartedSounds, EachStartIsHandedOutOnceAndTheRecorderKeepsItsHistory) {
    kb::AudioClip clip;
    clip.name = "tap";
    clip.samples.assign(100, 0);
    kb::RecordingAudio audio;
    int v = audio.createVoice();
    audio.label(v, "Button");
    audio.setVolume(v, 0.5f);
    audio.play(v, clip, false);
    // The volume given here is recorded as it is, not scaled by the voice's 0.5: the second record
    // must say 0.25, not 0.125.
    audio.playOneShot(v, clip, 0.25f);
    std::vector<kb::PlayRecord> got;
    // The return value counts starts that were let go before anyone took them; the starts
    // themselves come back through the vector.
    EXPECT_EQ(audio.takeStarted(got), 0u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FLOAT_EQ(got[0].volume, 0.5f);
    EXPECT_FLOAT_EQ(got[1].volume, 0.25f);
    // The vector still holds two records here, so finding it empty afterwards also shows that each
    // take replaces its contents.
    audio.takeStarted(got);
    EXPECT_TRUE(got.empty()) << "the second ask has nothing new";
    // Set after the first two starts, so only the third can carry it. The label given at the
    // beginning still names the source.
    audio.setPitch(v, 1.5f);
    audio.play(v, clip, true);
    audio.takeStarted(got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FLOAT_EQ(got[0].pitch, 1.5f);
    EXPECT_EQ(got[0].source, "Button");
    EXPECT_EQ(audio.played().size(), 3u) << "handing out keeps the recorder's history";
    // A dead voice starts nothing, so nothing is noted.
    audio.destroyVoice(v);
    audio.play(v, clip, false);
    audio.takeStarted(got);
    EXPECT_TRUE(got.empty());
}

// A long run (thousands of scene loads, each starting its sounds) keeps a
// bounded record: the newest starts, and what went untaken is counted.
TEST(StartedSounds, ALongRunKeepsOnlyTheNewestStarts) {
    kb::AudioClip clip;
    clip.name = "tap";
    clip.samples.assign(100, 0);
    kb::RecordingAudio audio;
    int v = audio.createVoice();
    std::vector<kb::PlayRecord> got;
    // 600 starts stay under the bound of 1024, so one take must return them all. Taking them also
    // leaves nothing waiting before the larger batch.
    for (int i = 0; i < 600; ++i) audio.playOneShot(v, clip, 1.f);
    audio.takeStarted(got);
    ASSERT_EQ(got.size(), 600u);
    // The rising volume marks each start with its own number, so the check on the last record can
    // tell the newest, 9999/10000, from an older one.
    for (int i = 0; i < 10000; ++i) audio.playOneShot(v, clip, static_cast<float>(i) / 10000);
    EXPECT_LE(audio.played().size(), 1024u);
    const size_t kept = audio.played().size();
    EXPECT_FLOAT_EQ(audio.played().back().volume, 9999.f / 10000) << "the newest start is kept";
    // Only untaken starts count as lost. The 600 taken above are pushed out of the history too but
    // must not be counted, so the sum is 10000 and not 10600; with 1024 kept, 8976 would be lost.
    const size_t lost = audio.takeStarted(got);
    EXPECT_EQ(got.size(), kept) << "everything kept was untaken";
    EXPECT_EQ(lost + got.size(), 10000u) << "every untaken start is either handed out or counted as let go";
}

}  // namespace
