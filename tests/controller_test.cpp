// The keyboard drive: traction switches, reverse on "Vertical", body torque on "Horizontal".
#include <gtest/gtest.h>

#include "platform/physics/physics2d.h"
#include "tests/harness.h"

namespace {

// Forward and backward values differ, and only the front wheel has traction, so a test can tell
// from a joint which setting the controller used.
const char* kCart =
    "object Ground\n"
    "  component ChainCollider2D points=-50,0;50,0\n"
    "object Cart pos=0,1\n"
    "  component RigidBody2D mass=3\n"
    "  component BoxCollider2D size=2,0.4 group=-1\n"
    "  component Controller frontwheel=Front backwheel=Back speedF=1000 speedB=400 torqueF=30 torqueB=10\n"
    "    TractionFront=true TractionBack=false carRotationSpeed=50\n"
    "  object Back pos=-0.8,-0.5\n"
    "    component RigidBody2D mass=1\n"
    "    component CircleCollider2D radius=0.4 group=-1 friction=2\n"
    "    component WheelJoint2D connectedBody=Cart\n"
    "  object Front pos=0.8,-0.5\n"
    "    component RigidBody2D mass=1\n"
    "    component CircleCollider2D radius=0.4 group=-1 friction=2\n"
    "    component WheelJoint2D connectedBody=Cart\n";

struct ControllerTest : test::SceneTest {
    // The result of find is used unchecked, so the scene must be loaded and hold an object of that
    // name.
    kb::WheelJoint2D* joint(const char* n) { return engine().find(n)->get<kb::WheelJoint2D>(); }
};

TEST_F(ControllerTest, DrivesOnlyTheWheelsWithTractionAndReversesOnDown) {
    writeScene("cart", kCart);
    load("cart");
    frames(10);
    EXPECT_FALSE(joint("Front")->useMotor()) << "nothing held: motors off";
    // The key counts as held until the matching push with false, so the frames in between see it
    // down.
    engine().input().pushKey(kb::Key::Down, true);
    frames(2);
    EXPECT_TRUE(joint("Front")->useMotor());
    // Reverse is speedB with its sign turned, -400, together with torqueB, 10. Picking the forward
    // pair by mistake would show 1000 and 30.
    EXPECT_FLOAT_EQ(joint("Front")->motor().motorSpeed, -400);
    EXPECT_FLOAT_EQ(joint("Front")->motor().maxMotorTorque, 10);
    EXPECT_FALSE(joint("Back")->useMotor()) << "no traction on the back wheel";
    engine().input().pushKey(kb::Key::Down, false);
    frames(2);
    EXPECT_FALSE(joint("Front")->useMotor());
}

TEST_F(ControllerTest, HorizontalTurnsTheBodyAgainstTheAxis) {
    writeScene("cart", kCart);
    load("cart");
    // The cart first gets time to settle on its wheels. Its remaining spin is then set to zero, so
    // that the sign checked at the end comes from the key and not from the landing.
    frames(30);
    auto* body = engine().find("Cart")->get<kb::RigidBody2D>();
    body->setAngularVelocity(0);
    engine().input().pushKey(kb::Key::Right, true);  // +1: torque -50, clockwise
    frames(3);
    EXPECT_LT(body->angularVelocity(), 0);
}

}  // namespace
