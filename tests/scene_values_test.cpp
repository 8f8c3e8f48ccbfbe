// What a scene may say: every number that reaches the physics within its
// field's range, each field once per statement, rules over several fields, and
// a scene or prefab that is a file. Each bad one is one "FILE:LINE:" error.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/core/fields.h"
#include "platform/physics/physics2d.h"
#include "platform/physics/physics3d.h"
#include "platform/physics/terrain.h"
#include "tests/harness.h"

namespace {

// Fixture that turns the outcome of a scene load into a string, so a table of scene texts can be
// compared with the exact errors they cause. Prefabs a scene uses must be written before loadError
// is called.
struct SceneValues : test::SceneTest {
    // The error a scene's load ends in ("" when it loads).
    std::string loadError(const std::string& text) {
        // Every call writes over the same bad.scene, so the cases of a table run one after the
        // other and need no names of their own.
        writeScene("bad", text);
        // Only AssetError counts as an answer. Any other exception leaves this helper and fails
        // the test, so a crash in the loader cannot pass for a reported error.
        try {
            load("bad");
        } catch (const kb::AssetError& e) {
            return e.what();
        }
        return "";
    }
    std::string scene() const { return assets + "/scenes/bad.scene:"; }
    std::string prefab(const std::string& name) const { return assets + "/prefabs/" + name + ".prefab:"; }
};

// Each kind of number a scene can give the physics, out of its range: huge,
// beyond what a float holds, or below what the field means.
TEST_F(SceneValues, NumbersOutOfTheirFieldsRangeAreOneErrorAtTheirLine) {
    // Scale is limited by its size and not by its sign: -1 is allowed, while 0 and 1e-10 are too
    // close to zero and 1e10 is too large. That is why this range has two parts.
    const std::string scale = "(-1000 to -0.001 or 0.001 to 1000)";
    struct Case {
        const char* text;
        std::string error;  // after "bad.scene:"
    } cases[] = {
        // Object poses.
        {"object A pos=1e10,0\n", "1: object 'A': '1e10,0' is out of range (-100000 to 100000)"},
        {"object A pos=0,0,-1e30\n", "1: object 'A': '0,0,-1e30' is out of range (-100000 to 100000)"},
        {"object A rot=1e30\n", "1: object 'A': '1e30' is out of range (-3600 to 3600)"},
        {"object A scale=1e10\n", "1: object 'A': '1e10' is out of range " + scale},
        {"object A scale=0\n", "1: object 'A': '0' is out of range " + scale},
        {"object A scale=1,1e-10\n", "1: object 'A': '1,1e-10' is out of range " + scale},
        {"object A\n  object B scale=-1e15\n", "2: object 'A/B': '-1e15' is out of range " + scale},
        // 2D bodies and colliders.
        {"object A\n  component RigidBody2D gravityScale=1e30\n",
         "2: object 'A' component RigidBody2D field 'gravityScale': '1e30' is out of range (-100 to 100)"},
        {"object A\n  component RigidBody2D linearDamping=1e20\n",
         "2: object 'A' component RigidBody2D field 'linearDamping': '1e20' is out of range (0 to 1000)"},
        {"object A\n  component RigidBody2D mass=1e10\n",
         "2: object 'A' component RigidBody2D field 'mass': '1e10' is out of range (0.001 to 1e+06)"},
        {"object A\n  component RigidBody2D bodyType=floating\n",
         "2: object 'A' component RigidBody2D field 'bodyType': 'floating' is not one of dynamic, kinematic, static"},
        {"object A\n  component CircleCollider2D density=3e38\n",
         "2: object 'A' component CircleCollider2D field 'density': '3e38' is out of range (0 to 100000)"},
        {"object A\n  component CircleCollider2D friction=1e30\n",
         "2: object 'A' component CircleCollider2D field 'friction': '1e30' is out of range (0 to 100)"},
        {"object A\n  component CircleCollider2D offset=1e5,0\n",
         "2: object 'A' component CircleCollider2D field 'offset': '1e5,0' is out of range (-1000 to 1000)"},
        {"object A\n  component CircleCollider2D radius=0\n",
         "2: object 'A' component CircleCollider2D field 'radius': '0' is out of range (0.02 to 1000)"},
        {"object A\n  component CircleCollider2D radius=1e20\n",
         "2: object 'A' component CircleCollider2D field 'radius': '1e20' is out of range (0.02 to 1000)"},
        {"object A\n  component CircleCollider2D group=40000\n",
         "2: object 'A' component CircleCollider2D field 'group': '40000' is out of range (-32768 to 32767)"},
        {"object A\n  component CircleCollider2D mask=-1\n",
         "2: object 'A' component CircleCollider2D field 'mask': '-1' is out of range (0 to 65535)"},
        {"object A\n  component BoxCollider2D size=1e10,1\n",
         "2: object 'A' component BoxCollider2D field 'size': '1e10,1' is out of range (0.02 to 1000)"},
        {"object A\n  component BoxCollider2D angle=-1e30\n",
         "2: object 'A' component BoxCollider2D field 'angle': '-1e30' is out of range (-3600 to 3600)"},
        {"object A\n  component PolygonCollider2D points=0,0;1e20,0;0,1\n",
         "2: object 'A' component PolygonCollider2D field 'points': '0,0;1e20,0;0,1' is out of range (-1000 to 1000)"},
        {"object A\n  component ChainCollider2D points=0,0;1e20,0\n",
         "2: object 'A' component ChainCollider2D field 'points': '0,0;1e20,0' is out of range (-100000 to 100000)"},
        // 2D joints.
        {"object A\n  component WheelJoint2D frequency=1e30\n",
         "2: object 'A' component WheelJoint2D field 'frequency': '1e30' is out of range (0 to 1000)"},
        {"object A\n  component WheelJoint2D dampingRatio=1e10\n",
         "2: object 'A' component WheelJoint2D field 'dampingRatio': '1e10' is out of range (0 to 1000)"},
        {"object A\n  component WheelJoint2D travel=1e15\n",
         "2: object 'A' component WheelJoint2D field 'travel': '1e15' is out of range (0 to 1000)"},
        {"object A\n  component WheelJoint2D axis=0,0\n", "2: object 'A' component WheelJoint2D field 'axis': '0,0' is not a direction"},
        {"object A\n  component WheelJoint2D motorSpeed=1e30\n",
         "2: object 'A' component WheelJoint2D field 'motorSpeed': '1e30' is out of range (-100000 to 100000)"},
        {"object A\n  component WheelJoint2D maxMotorTorque=1e30\n",
         "2: object 'A' component WheelJoint2D field 'maxMotorTorque': '1e30' is out of range (0 to 1e+06)"},
        {"object A\n  component HingeJoint2D anchor=1e10,0\n",
         "2: object 'A' component HingeJoint2D field 'anchor': '1e10,0' is out of range (-1000 to 1000)"},
        {"object A\n  component HingeJoint2D lowerAngle=-1e30\n",
         "2: object 'A' component HingeJoint2D field 'lowerAngle': '-1e30' is out of range (-3600 to 3600)"},
        // 3D bodies, colliders and the terrain.
        {"object A\n  component RigidBody3D drag=1e30\n",
         "2: object 'A' component RigidBody3D field 'drag': '1e30' is out of range (0 to 1000)"},
        {"object A\n  component RigidBody3D mass=1e30\n",
         "2: object 'A' component RigidBody3D field 'mass': '1e30' is out of range (0.001 to 1e+06)"},
        {"object A\n  component BoxCollider3D size=1e5,1,1\n",
         "2: object 'A' component BoxCollider3D field 'size': '1e5,1,1' is out of range (0.001 to 1000)"},
        {"object A\n  component BoxCollider3D center=0,1e10,0\n",
         "2: object 'A' component BoxCollider3D field 'center': '0,1e10,0' is out of range (-1000 to 1000)"},
        {"object A\n  component SphereCollider3D radius=1e-10\n",
         "2: object 'A' component SphereCollider3D field 'radius': '1e-10' is out of range (0.001 to 1000)"},
        {"object A\n  component CapsuleCollider3D height=1e10\n",
         "2: object 'A' component CapsuleCollider3D field 'height': '1e10' is out of range (0 to 1000)"},
        {"object A\n  component Terrain size=1e-10,50,400\n",
         "2: object 'A' component Terrain field 'size': '1e-10,50,400' is out of range (1 to 10000)"},
        // The game's own fields that drive the physics.
        {"object A\n  component Buttons speed=1e30\n", "2: object 'A' component Buttons field 'speed': '1e30' is out of range (-100000 to 100000)"},
        {"object A\n  component Controller torqueF=-1\n", "2: object 'A' component Controller field 'torqueF': '-1' is out of range (0 to 1e+06)"},
        {"object A\n  component Movement maxSpeed=1e30\n", "2: object 'A' component Movement field 'maxSpeed': '1e30' is out of range (0 to 1000)"},
        {"object A\n  component Shooting bulletSpeed=-5\n",
         "2: object 'A' component Shooting field 'bulletSpeed': '-5' is out of range (0 to 100000)"},
    };
    // The whole message is compared, range included. Changing a field's limits in the engine
    // therefore means changing its case here too, and large limits appear in the short form, 1e+06
    // for a million.
    for (const Case& c : cases) {
        EXPECT_EQ(loadError(c.text), scene() + c.error) << c.text;
        // The object is declared before the bad value is met, or on the same line, and must still
        // not be found: a load that fails may not leave the objects it had already read.
        EXPECT_EQ(engine().find("A"), nullptr) << "a failed load leaves nothing half-built";
    }
}

// Values a scene writes plausibly but that cannot mean anything, and fields
// given twice: each an error at the line that says it.
TEST_F(SceneValues, ContradictionsAndRepeatsAreOneErrorAtTheirLine) {
    // Sets limits of -25 and 20 that are valid together, so the cases below can break the rule by
    // changing one of them from the scene.
    writePrefab("hinged", "object P\n  component RigidBody2D\n  component HingeJoint2D lowerAngle=-25 upperAngle=20\n");
    // Two kinds of case. In the first the values are each allowed but do not fit together, such as
    // a near plane at 10 with a far plane at 5. In the second a field is written twice; the error
    // stands at the line of the second writing and names the line of the first, which differ when
    // a component runs over two lines.
    struct Case {
        const char* text;
        const char* error;  // after "bad.scene:"
    } cases[] = {
        {"object A\n  component Camera size=0\n", "2: object 'A' component Camera field 'size': '0' is out of range (> 0 and <= 100000)"},
        {"object A\n  component Camera size=-9\n", "2: object 'A' component Camera field 'size': '-9' is out of range (> 0 and <= 100000)"},
        {"object A\n  component Camera nearClip=10 farClip=5\n",
         "2: object 'A' component Camera field 'farClip': nearClip 10 is not nearer than farClip 5"},
        {"object A\n  component HingeJoint2D useLimits=true lowerAngle=30 upperAngle=-30\n",
         "2: object 'A' component HingeJoint2D field 'upperAngle': upperAngle -30 is below lowerAngle 30"},
        // Told where the scene breaks the rule, though the prefab holds the other limit.
        {"object A prefab=hinged\n  set . HingeJoint2D.upperAngle=-50\n",
         "2: object 'A' component HingeJoint2D field 'upperAngle': upperAngle -50 is below lowerAngle -25"},
        {"object A\n  component CircleCollider2D radius=1 friction=0.5 radius=2\n", "2: 'radius' is given twice (first on line 2)"},
        {"object A\n  component CircleCollider2D radius=1\n    friction=0.5 radius=2\n", "3: 'radius' is given twice (first on line 2)"},
        {"object A pos=1,2 pos=3,4\n", "1: 'pos' is given twice (first on line 1)"},
        {"object A prefab=hinged prefab=other\n", "1: 'prefab' is given twice"},
        {"object A prefab=hinged\n  set . HingeJoint2D.upperAngle=5 HingeJoint2D.upperAngle=6\n",
         "2: 'HingeJoint2D.upperAngle' is given twice (first on line 2)"},
    };
    // The cases share the prefab written above, and each load replaces the scene file of the one
    // before.
    for (const Case& c : cases) EXPECT_EQ(loadError(c.text), scene() + c.error) << c.text;

    // A prefab's override in a scene is no repeat: the scene's value wins.
    ASSERT_EQ(loadError("object A prefab=hinged\n  set . HingeJoint2D.upperAngle=10\n"), "");
    // 10 is neither the prefab's 20 nor below its lower limit of -25, so the value can only have
    // come from the scene's set line, and the rule over both limits still holds.
    EXPECT_EQ(engine().find("A")->get<kb::HingeJoint2D>()->upperAngle, 10);
}

// An error in what a prefab says itself is told at the prefab's file and line;
// what a scene says of its copy, at the scene's.
TEST_F(SceneValues, ErrorsNameTheFileThatSaysTheValue) {
    writePrefab("big", "object P scale=1e10\n");
    writePrefab("heavy", "object P\n  component RigidBody2D gravityScale=1e30\n");
    writePrefab("sprung", "object P\n  object Wheel\n    component WheelJoint2D frequency=1e30\n");
    // Has no bad value of its own, so an error in a scene that uses it is the scene's and must be
    // told at the scene's line.
    writePrefab("plain", "object P\n  component RigidBody2D\n  object Wheel\n    component WheelJoint2D\n");
    // The expected text starts with the file here, since that is what differs between the cases.
    // The object is still named as the scene knows it: the prefab's root P is reported as 'A' and
    // its child as 'A/Wheel', even when the file named is the prefab.
    struct Case {
        const char* text;
        std::string error;
    } cases[] = {
        {"object A prefab=big\n", prefab("big") + "1: object 'A': '1e10' is out of range (-1000 to -0.001 or 0.001 to 1000)"},
        {"object A prefab=heavy\n", prefab("heavy") + "2: object 'A' component RigidBody2D field 'gravityScale': '1e30' is out of range (-100 to 100)"},
        {"object A prefab=sprung\n", prefab("sprung") + "3: object 'A/Wheel' component WheelJoint2D field 'frequency': '1e30' is out of range (0 to 1000)"},
        {"object A prefab=plain scale=1e10\n", scene() + "1: object 'A': '1e10' is out of range (-1000 to -0.001 or 0.001 to 1000)"},
        {"object A prefab=plain\n  set . RigidBody2D.mass=0\n",
         scene() + "2: object 'A' component RigidBody2D field 'mass': '0' is out of range (0.001 to 1e+06)"},
        {"object A prefab=plain\n  set Wheel WheelJoint2D.frequency=1e30\n",
         scene() + "2: object 'A/Wheel' component WheelJoint2D field 'frequency': '1e30' is out of range (0 to 1000)"},
        {"object A prefab=plain\n  set Wheel scale=0\n", scene() + "2: object 'A/Wheel': '0' is out of range (-1000 to -0.001 or 0.001 to 1000)"},
    };
    for (const Case& c : cases) EXPECT_EQ(loadError(c.text), c.error) << c.text;
}

// A folder where a scene or a prefab should be is an error, not an empty scene.
TEST_F(SceneValues, AFolderIsNoSceneAndNoPrefab) {
    // The folders carry the very names the loader looks for, so merely asking whether the path
    // exists would accept them.
    std::filesystem::create_directories(assets + "/scenes/folder.scene");
    std::filesystem::create_directories(assets + "/prefabs/folder.prefab");
    try {
        // Loads by name and not through loadError, which would write and load bad.scene instead of
        // the folder.
        load("folder");
        // Reached only if load() returns. Without it a folder read as an empty scene would pass,
        // because the check sits in the catch block.
        ADD_FAILURE() << "a folder loaded as a scene";
    } catch (const kb::AssetError& e) {
        // The line is given as 0, as there is no line in a folder to point at; the message keeps
        // the usual form of file, line and text.
        EXPECT_EQ(std::string(e.what()), assets + "/scenes/folder.scene:0: is a folder, not a file");
    }
    EXPECT_EQ(loadError("object A prefab=folder\n"), assets + "/prefabs/folder.prefab:0: is a folder, not a file");
}

// Every number field of the physics' own components, and every pose number,
// has a range: a new one cannot be left open by mistake.
TEST_F(SceneValues, EveryNumberFieldOfThePhysicsHasARange) {
    // New fields of these components are covered without a change here, because the fields come
    // from the registry. A new component type is not: it has to be added to this list by hand.
    for (const char* type : {"RigidBody2D", "BoxCollider2D", "CircleCollider2D", "PolygonCollider2D", "ChainCollider2D", "WheelJoint2D",
                             "HingeJoint2D", "RigidBody3D", "BoxCollider3D", "SphereCollider3D", "CapsuleCollider3D",
                             "TerrainCollider", "Terrain"}) {
        const kb::ComponentType* t = kb::Registry::get().find(type);
        // Stops at a name the registry does not know. A renamed component would otherwise lead to
        // a null pointer in the loop below.
        ASSERT_NE(t, nullptr) << type;
        for (const kb::FieldInfo& f : t->fields) {
            // The type is compared as a std::string, so the text counts and not the address of a
            // literal. These five type names are the ones that carry numbers; a field of any other
            // type is passed over.
            bool number = f.typeName == std::string("float") || f.typeName == std::string("int") || f.typeName == std::string("vec2") ||
                          f.typeName == std::string("vec3") || f.typeName == std::string("points");
            if (!number) continue;
            // Two separate demands: the field must be marked as having a range, and that range
            // must really limit something, either with bounds or as a magnitude like that of
            // scale, which has a gap around zero.
            EXPECT_TRUE(f.ranged) << type << "." << f.name;
            EXPECT_TRUE(f.range.bounded() || f.range.magnitude) << type << "." << f.name << " is open: " << f.range.describe();
        }
    }
}

// The top and the bottom of every range still ride: the bike with its values
// at the ends of their ranges never stops the physics or goes non-finite.
TEST_F(SceneValues, TheEndsOfTheRangesLoadAndStepFinitely) {
    // Each scene brings extremes together that are hard on a solver: the largest mass, gravity and
    // collider at the far edge of the world, a box of 0.02 by 1000, a body of 0.001 and one of
    // 1000000 jointed to the same bike with motors at full strength, and heavy and light 3D bodies
    // over a terrain. Every number is still allowed, so none of them may be refused.
    struct Case {
        const char* text;
    } cases[] = {
        {"object A pos=100000,-100000 rot=3600 scale=1000\n  component RigidBody2D mass=1000000 gravityScale=100\n"
         "  component CircleCollider2D radius=1000 density=100000 friction=100\n"},
        {"object A\n  component RigidBody2D mass=0.001 linearDamping=1000 angularDamping=1000\n"
         "  component BoxCollider2D size=0.02,1000 angle=-3600\n"},
        {"object G\n  component ChainCollider2D points=-100000,0;100000,0\nobject A pos=0,1\n  component RigidBody2D\n"
         "  component CircleCollider2D radius=0.5\n  object W pos=0,-1\n    component RigidBody2D mass=0.001\n"
         "    component CircleCollider2D radius=0.02\n    component WheelJoint2D connectedBody=A frequency=1000 dampingRatio=1000"
         " travel=1000 useMotor=true motorSpeed=100000 maxMotorTorque=1000000 anchor=1000,-1000\n"
         "  object H pos=1,0\n    component RigidBody2D mass=1000000\n    component BoxCollider2D size=1000,0.02\n"
         "    component HingeJoint2D connectedBody=A useLimits=true lowerAngle=-3600 upperAngle=3600 useMotor=true"
         " motorSpeed=-100000 maxMotorTorque=1000000 anchor=-1000,1000\n"},
        {"object A pos=0,5,0\n  component RigidBody3D mass=1000000 drag=1000 angularDrag=1000\n"
         "  component BoxCollider3D size=1000,0.001,1000 center=1000,-1000,1000 friction=100\n"
         "object B pos=0,-5,0\n  component RigidBody3D mass=0.001\n  component CapsuleCollider3D radius=1000 height=1000\n"
         "object T pos=-100000,0,0\n  component Terrain resolution=33 size=10000,10000,1\n  component TerrainCollider\n"},
    };
    for (const Case& c : cases) {
        // An ASSERT, because stepping an engine whose load failed would say nothing about the
        // values. A failure here means that a limit was drawn tighter than the tables above say.
        ASSERT_EQ(loadError(c.text), "") << c.text;
        // Clears the log after the load, so the lines looked at below come from the three seconds
        // of stepping alone.
        kb::Log::get().clearCaptured();
        runFor(3);
        // The fault text stays empty as long as the physics has not stopped the run; a body that
        // went non-finite would set it.
        EXPECT_EQ(engine().faultError(), "") << c.text;
        // Looks at each captured line for the error mark, so a complaint that did not stop the
        // engine fails the case as well.
        for (const std::string& l : kb::Log::get().captured()) EXPECT_EQ(l.find(" error "), std::string::npos) << l;
        for (const kb::Object* o : engine().roots()) {
            kb::Vec3 p = o->position();
            // isfinite refuses both infinity and NaN, and each axis is tested because one bad
            // number is enough to spoil a pose. The bodies may fly far away, as the test asks for
            // finite positions and not for sensible ones.
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << o->name() << " in " << c.text;
        }
    }
}

}  // namespace
