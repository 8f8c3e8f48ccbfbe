// The GL renderer: its shaders as both dialects have them, and what a real
// window's renderer keeps on the GPU (the game run in SDL's offscreen window,
// on Mesa's software GL, as the command-line tests run it).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/backends/gl/gl_shaders.h"
#include "tests/harness.h"

namespace {

using kb::GlDialect;
using kb::ShaderProgram;
using kb::ShaderStage;

TEST(GlShaders, EveryProgramIsWellFormedInBothDialects) {
    // glslangValidator (Debian's glslang-tools) checks each source as the
    // dialect's compiler would: desktop GLSL 3.30 core, or GLSL ES 3.00.
    const bool validator = test::runCommand("command -v glslangValidator").status == 0;
    const std::string dir = test::freshDir("shaders");
    for (int p = 0; p < kb::kShaderProgramCount; ++p)
        for (GlDialect d : {GlDialect::Desktop33, GlDialect::Es30})
            for (ShaderStage st : {ShaderStage::Vertex, ShaderStage::Fragment}) {
                const auto program = static_cast<ShaderProgram>(p);
                const std::string src = kb::shaderSource(program, st, d);
                const bool es = d == GlDialect::Es30;
                const std::string name = std::string(kb::shaderProgramName(program)) + (es ? "-es" : "-gl") +
                                         (st == ShaderStage::Vertex ? ".vert" : ".frag");
                SCOPED_TRACE(name);
                EXPECT_EQ(src.rfind(es ? "#version 300 es\n" : "#version 330 core\n", 0), 0u) << src;
                EXPECT_EQ(src.find("#version", 1), std::string::npos) << "one version line";
                if (es) { EXPECT_NE(src.find("precision highp float;"), std::string::npos) << "ES needs a default float precision"; }
                if (!validator) continue;
                test::writeFile(dir + "/" + name, src);
                test::Outcome r = test::runCommand("glslangValidator " + dir + "/" + name);
                EXPECT_EQ(r.status, 0) << r.out << "\n" << src;
                EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
            }
    std::filesystem::remove_all(dir);
    if (!validator) GTEST_SKIP() << "glslangValidator is not installed (glslang-tools): the sources were checked for form only";
}

// The renderer's closing line of a windowed run.
struct RendererLine {
    bool found = false;
    double streamedPerFrame = 0, drawnPerFrame = 0;
    unsigned long long uploads = 0, stillFrames = 0, frames = 0, interfaceSends = 0, labelSends = 0, pictures = 0, interfacePictureFrames = 0;
};

RendererLine renderedFor(const std::string& dir, const std::string& args) {
    // As in the command-line tests: the sanitizers' slow unwinding deadlocks in
    // Mesa's shader compiler, and its library keeps allocations past exit.
    const std::string env = "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
                            "LSAN_OPTIONS=\"$LSAN_OPTIONS:fast_unwind_on_malloc=1\" timeout 120 ";
    std::filesystem::remove_all(dir);
    test::Outcome r = test::runCommand(env + KNOBBY_BIN + " --data-dir " + dir + " " + args);
    RendererLine l;
    const size_t at = r.out.find("window: renderer streamed ");
    if (r.status != 0 || at == std::string::npos) {
        if (r.out.find("cannot open a window") == std::string::npos) ADD_FAILURE() << r.out;
        return l;
    }
    double placements = 0;
    l.found = std::sscanf(r.out.c_str() + at,
                          "window: renderer streamed %lf vertices and %lf sprite placements per frame, drew %lf vertices per "
                          "frame; %llu meshes sent to the GPU, a still world copied in %llu of %llu frames, the interface "
                          "sent %llu times and its labels %llu times; %llu sprite pictures made, the interface drawn "
                          "from its picture in %llu frames",
                          &l.streamedPerFrame, &placements, &l.drawnPerFrame, &l.uploads, &l.stillFrames, &l.frames,
                          &l.interfaceSends, &l.labelSends, &l.pictures, &l.interfacePictureFrames) == 10;
    EXPECT_TRUE(l.found) << r.out;
    return l;
}

TEST(WindowedRenderer, StillThingsGoUpOnceAndAStillWorldIsCopiedFromItsPicture) {
    const std::string dir = test::freshDir("window");
    // The home screen left still for one second, and for three.
    const RendererLine shortRun = renderedFor(dir + "/a", "--scene home --seconds 1");
    if (!shortRun.found) GTEST_SKIP() << "no offscreen window here";
    const RendererLine longRun = renderedFor(dir + "/b", "--scene home --seconds 3");
    ASSERT_TRUE(longRun.found);
    ASSERT_GT(longRun.frames, shortRun.frames + 30);
    // Each sprite mesh went up once, however many frames drew it.
    EXPECT_GT(shortRun.uploads, 0u);
    EXPECT_EQ(longRun.uploads, shortRun.uploads);
    // The interface went up when it changed (its first frame, the banner coming
    // in), not every frame; the labels when one changed (the frame rate, once a second).
    EXPECT_LE(longRun.interfaceSends, 4u);
    EXPECT_LE(longRun.labelSends, 8u);
    // From its second frame on, the still world was copied from its picture,
    // and the interface's triangles from theirs (software GL: no multisampling).
    EXPECT_GE(longRun.stillFrames + 3, longRun.frames);
    EXPECT_GE(longRun.interfacePictureFrames + 6, longRun.frames);
    // A ride is never still: its world is drawn every frame.
    const RendererLine ride = renderedFor(dir + "/c", "--scene level1 --script " + std::string(KNOBBY_ASSETS) +
                                                          "/scripts/level1.win --seconds 7");
    ASSERT_TRUE(ride.found);
    EXPECT_LT(ride.stillFrames, ride.frames / 2);
    std::filesystem::remove_all(dir);
}

TEST(WindowedRenderer, BackdropTilesAreDrawnFromPicturesMadeOncePerLook) {
    // Software GL (no multisampling): each backdrop tile of level 1 that stands
    // square is a quad of its sprite's picture, made once whichever tile and
    // however long the ride, so a frame draws a fraction of the tiles' triangles.
    const std::string dir = test::freshDir("pictures");
    const std::string ride = "--scene level1 --script " + std::string(KNOBBY_ASSETS) + "/scripts/level1.win --seconds ";
    // (Long enough to be riding: a world standing still before the start is drawn once, as it is.)
    const RendererLine shortRide = renderedFor(dir + "/a", ride + "4");
    if (!shortRide.found) GTEST_SKIP() << "no offscreen window here";
    const RendererLine longRide = renderedFor(dir + "/b", ride + "8");
    ASSERT_TRUE(longRide.found);
    // Clouds, mountains, hills and trees: one picture each, not one a tile or a
    // frame. (A slow build may not have settled every layer's scale by 4 s.)
    EXPECT_GE(shortRide.pictures, 1u);
    EXPECT_LE(shortRide.pictures, 4u);
    EXPECT_EQ(longRide.pictures, 4u);
    // Drawn as triangles, the tiles alone were some 17,000 vertices a frame.
    EXPECT_LT(longRide.drawnPerFrame, 25000);
    // The timer's label changes every frame, the buttons under it do not: the
    // interface's triangles still come from their picture, the labels drawn over it.
    EXPECT_GE(longRide.interfacePictureFrames * 10, longRide.frames * 9);
    std::filesystem::remove_all(dir);
}

TEST(WindowedRenderer, TheInterfaceComesFromItsPictureOnlyWhileNoLabelLiesUnderLaterDrawing) {
    // A label, then a see-through card drawn after it: over the label the card
    // must tint it, so the interface is drawn as it is; beside it, the card's
    // triangles may go first, from their picture, and the label over them.
    const std::string dir = test::freshDir("interface-picture");
    const struct {
        const char* name;
        int cardX;
        bool fromPicture;
    } cases[] = {{"card over the label", 640, false}, {"card beside the label", 200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string assets = dir + "/assets-" + std::to_string(c.cardX);
        // The game's own files beside a scene of the test's.
        std::filesystem::create_directories(assets);
        std::filesystem::copy(std::string(KNOBBY_ASSETS) + "/games", assets + "/games", std::filesystem::copy_options::recursive);
        test::writeFile(assets + "/scenes/build.list", "s\n");
        test::writeFile(assets + "/scenes/s.scene",
                        "object Cam tag=MainCamera\n"
                        "  component Camera size=5 background=#24384f\n"
                        "object Label pos=640,360\n"
                        "  component UIRect size=400,60\n"
                        "  component TextLabel text=\"Under\" fontSize=40 color=#ffffff\n"
                        "object Card pos=" + std::to_string(c.cardX) + ",360\n"
                        "  component UIRect size=300,200\n"
                        "  component Image color=#ff000080\n");
        const RendererLine run = renderedFor(dir + "/data-" + std::to_string(c.cardX), "--assets " + assets + " --scene s --seconds 1");
        if (!run.found) GTEST_SKIP() << "no offscreen window here";
        if (c.fromPicture) {
            EXPECT_GE(run.interfacePictureFrames + 6, run.frames);
        } else {
            EXPECT_EQ(run.interfacePictureFrames, 0u);
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
