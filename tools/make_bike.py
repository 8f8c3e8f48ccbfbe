#!/usr/bin/env python3
"""Writes assets/prefabs/bike.prefab: the motorbike and its rider.

The rider comes twice, posed for each driving direction: "RiderNormal" faces +x,
"RiderSwapped" is its mirror image (positions and joint anchors mirrored in x,
angles and hinge limits negated, sprites flipped). Only the shown one takes
part in the simulation. The rest pose is the one the art was drawn for
(tools/make_art.py). Takes no arguments.
"""
import argparse
import math
import os

# The frame's own mass and its ballast (x, y, density of a 0.08 m disc): the
# ballast sets the centre of mass, which decides whether a hard brake stops the
# bike or throws it over the bars, and how easily the gas lifts the front.
FRAME_MASS = 8
FRAME_ANGULAR_DAMPING = 0.6
BALLAST = [('BallastBack', -0.5, -0.22, 525), ('BallastFront', 0.5, -0.22, 275)]
# Tyre grip.
WHEEL_FRICTION = 0.7
# Everything below was tuned together with the ride probes of
# tests/ride_feel_test.cpp and tools/check-levels: the probes of the bumps and
# of the steep downslope turn on small changes here, so run them after any.
# The wheel joints' springs: frequency in Hz, damping ratio, travel in m each
# way from where the wheel is placed (where the spring is slack). The frequency
# counts the wheel's mass against the frame's, so these springs are soft
# beside the bike's weight.
# The back wheel sits on its bump stop, 0.12 m above the hub drawn at -0.42.
# Damped: when a hard brake takes the weight off it, the spring lets the tail
# up slowly instead of throwing it up at once, which tipped the bike onto its
# front wheel.
BACK_SPRING = (5, 1.8, 0.12)
# The fork: a long soft spring that rests at about half its travel, so the
# rider's weight shows: a lean forward presses the front down, a lean back
# lets it up (and under the gas lifts the front wheel). Slack, the wheel hangs
# FORK_SPRING's travel below the stop at -0.3 (level with the back wheel).
# Its axis leans FORK_RAKE degrees forward at the top: the brake's pull at the
# tyre then holds the front up against the weight the brake throws onto it.
FORK_SPRING = (3.95, 1.58, 0.391)
FORK_RAKE = 10
FORK_STOP = -0.3
# The lean: a body torque per physics step while Left/A or Right/D is held.
# With the pull of the gas it outweighs the bike's weight about the back tyre
# (about 59 N m), so a lean back under the gas lifts the front wheel; the gas
# drives the front wheel, so the wheelie comes down again unless the lean is
# held for over a second, which loops the bike over.
LEAN_TORQUE = 50

# name, tag, pos, rot, mass, collider, sprite, order, joints (connected, anchor, limits or None)
PARTS = [
    ('Body', 'Collidable', (-0.256, 0.666), -25.7, 0.6, 'BoxCollider2D size=0.25,0.58', 'rider_body', 13,
     [('Vehicle', (0, -0.24), (-25, 20))]),
    ('Head', 'head', (-0.072, 1.079), 0, 0.25, 'CircleCollider2D radius=0.2', 'rider_head', 14,
     [('Body', (-0.04, -0.16), (-20, 20))]),
    ('LegUpper', None, (-0.146, 0.38), -18, 0.2, 'BoxCollider2D size=0.42,0.14', 'rider_leg_upper', 12,
     [('Vehicle', (-0.225, 0), (-25, 25))]),
    ('LegLower', None, (-0.044, 0.115), -119.7, 0.18, 'BoxCollider2D size=0.42,0.13', 'rider_leg_lower', 11,
     [('LegUpper', (-0.225, 0), (-30, 30)), ('Vehicle', (0.225, 0), None)]),
    ('Arm', None, (0.055, 0.737), -30.6, 0.15, 'BoxCollider2D size=0.48,0.1', 'rider_arm', 15,
     [('Body', (-0.25, 0), (-40, 40)), ('Vehicle', (0.25, 0), None)]),
]

HEAD = """# The motorbike with its rider: written by tools/make_bike.py, edit it there.
# A chassis on two wheel joints and a rider of five parts on hinge joints; all
# share collision group -1, so bike and rider touch only the world.
object Vehicle tag=Player
  component RigidBody2D mass={FRAME_MASS} angularDamping={FRAME_ANGULAR_DAMPING}
  component PolygonCollider2D points=-0.78,-0.12;0.62,-0.12;0.7,0.18;0.1,0.36;-0.72,0.22 group=-1 friction=0.4
  component AudioSource clip=engine loop=true playOnCreate=true volume=0.2
  component Buttons backw=BackWheel frontw=FrontWheel rd=Vehicle mySpriteRenderer=Art
    smokeone=SmokeSwapped smoketwo=SmokeNormal leg=Rider/RiderNormal/LegUpper
    arm=Rider/RiderNormal/Arm leg1=Rider/RiderNormal/LegUpper leg2=Rider/RiderNormal/LegLower
    leg3=Rider/RiderNormal/LegLower head=Rider/RiderNormal/Head body=Rider/RiderNormal/Body
  # The lean (Left/A, Right/D) turns the frame; Buttons alone drives the wheels.
  # The keyboard drive is given no wheel joints: it switches the motors of its
  # joints off after every frame, which would free a wheel that Buttons keeps
  # braked while the gas drives the other one.
  component Controller TractionFront=false TractionBack=false carRotationSpeed={LEAN_TORQUE}
  # Ballast low in the frame, heavier at the back: a low centre of mass behind
  # the middle, so a full brake on the flat stops the bike instead of throwing
  # it over the bars, while the gas over bumps still lifts the front.
{BALLAST}  # The art faces -x as drawn here; the normal direction flips it to face +x.
  object Art scale=-1,1
    component SpriteRenderer sprite=bike flipX=true order=10
  # The headlamp: child 0 lights the end that leads while swapped.
  object Lamp
    component Bodyswap
    object LampSwapped pos=-0.86,0.16 scale=0.3 shown=false
      component SpriteRenderer sprite=pickup_glow color=#fff6c8c0 order=16
    object LampNormal pos=0.86,0.16 scale=0.3
      component SpriteRenderer sprite=pickup_glow color=#fff6c8c0 order=16
  object SmokeNormal pos=-1.02,-0.1
    component SpriteRenderer sprite=smoke order=2
  object SmokeSwapped pos=1.02,-0.1 shown=false
    component SpriteRenderer sprite=smoke flipX=true order=2
  # Pickups ("item") passing this trigger play the pickup sound.
  object PickupSense
    component CircleCollider2D isTrigger=true radius=1.1
    component AudioSource
    component BababanSound impact=click
  object BackWheel pos=-0.72,-0.42
    component RigidBody2D mass=0.3 angularDamping=0.05
    component CircleCollider2D radius=0.38 friction={WHEEL_FRICTION} group=-1
    component WheelJoint2D connectedBody=Vehicle axis=0,1 {BACK_SPRING}
    component SpriteRenderer sprite=wheel order=8
  object FrontWheel pos=0.72,{FORK_Y}
    component RigidBody2D mass=0.3 angularDamping=0.05
    component CircleCollider2D radius=0.38 friction={WHEEL_FRICTION} group=-1
    component WheelJoint2D connectedBody=Vehicle axis={FORK_AXIS} {FORK_SPRING}
    component SpriteRenderer sprite=wheel order=8
  object Rider
    component swap head=Rider/RiderNormal/Head body=Rider/RiderNormal/Body arm=Rider/RiderNormal/Arm
      leg=Rider/RiderNormal/LegUpper leg2=Rider/RiderNormal/LegLower
"""


def head():
    ballast = ''.join(f"  object {name} pos={f(x)},{f(y)}\n"
                      f"    component CircleCollider2D radius=0.08 density={f(d)} group=-1\n" for name, x, y, d in BALLAST)
    def spring(freq, damp, travel):
        return f"frequency={f(freq)} dampingRatio={f(damp)} travel={f(travel)}"
    rake = math.radians(FORK_RAKE)
    return HEAD.format(FRAME_MASS=f(FRAME_MASS), FRAME_ANGULAR_DAMPING=f(FRAME_ANGULAR_DAMPING), LEAN_TORQUE=f(LEAN_TORQUE),
                       BALLAST=ballast, WHEEL_FRICTION=f(WHEEL_FRICTION), BACK_SPRING=spring(*BACK_SPRING),
                       FORK_Y=f(FORK_STOP - FORK_SPRING[2]), FORK_AXIS=f"{f(math.sin(rake))},{f(math.cos(rake))}",
                       FORK_SPRING=spring(*FORK_SPRING))


def prefab():
    return head() + rider('RiderNormal', False, True) + rider('RiderSwapped', True, False)


def f(v):
    s = f"{v:.3f}".rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s


def rider(name, mirror, shown):
    sx = -1 if mirror else 1
    out = [f"    object {name}" + ("" if shown else " shown=false") + "\n"]
    for (part, tag, pos, rot, mass, collider, sprite, order, joints) in PARTS:
        tag_s = f" tag={tag}" if tag else ""
        rot_s = f" rot={f(sx * rot)}" if rot else ""
        out.append(f"      object {part}{tag_s} pos={f(sx * pos[0])},{f(pos[1])}{rot_s}\n")
        out.append(f"        component RigidBody2D mass={mass}\n")
        # The rider is in category 3 (world and rider): the ground triggers look only at bit 2.
        out.append(f"        component {collider} group=-1 category=3\n")
        for (conn, anchor, limits) in joints:
            target = conn if conn == 'Vehicle' else f"Rider/{name}/{conn}"
            line = f"        component HingeJoint2D connectedBody={target} anchor={f(sx * anchor[0])},{f(anchor[1])}"
            if limits:
                lo, hi = limits
                if mirror:
                    lo, hi = -hi, -lo
                line += f" useLimits=true lowerAngle={f(lo)} upperAngle={f(hi)}"
            out.append(line + "\n")
        flip = " flipX=true" if mirror else ""
        out.append(f"        component SpriteRenderer sprite={sprite}{flip} order={order}\n")
        if part == 'Head':
            # The head's second fixture is what a loss trigger looks for.
            out.append("        object HeadHit tag=Collidable\n")
            out.append("          component CircleCollider2D radius=0.19 group=-1 category=3\n")
    return ''.join(out)


def main():
    argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    text = prefab()
    path = os.path.join(os.path.dirname(__file__), '..', 'assets', 'prefabs', 'bike.prefab')
    with open(path, 'w') as fh:
        fh.write(text)
    print(f"wrote {os.path.normpath(path)}")


if __name__ == '__main__':
    main()
