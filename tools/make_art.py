#!/usr/bin/env python3
"""Writes the Ride's vector sprites to assets/sprites/*.shape.

Every sprite is built here from a few geometry helpers, so the art can be
tuned and regenerated instead of hand-edited. Units are metres, y up, origin
at the body's pivot; the bike faces +x. RIG below is the rider's rest pose on
the bike (also used by tools/preview_art.py), so the physics rig and the art
agree on where the joints are.
"""
import argparse
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.join(os.path.dirname(HERE), "assets", "sprites")

# ---------------------------------------------------------------- palette
INK = "#1d1b24"        # outlines
ORANGE = "#ff7a1a"
ORANGE_D = "#d65410"
ORANGE_L = "#ffad66"
FRAME = "#3a3e48"
FRAME_L = "#5f6573"
STEEL = "#c5cbd4"
STEEL_D = "#878f9b"
STEEL_L = "#eef1f6"
GOLD = "#e8a72a"
GOLD_D = "#b57a12"
SEAT = "#26262d"
SEAT_L = "#4a4a55"
WHITE = "#f7f6f1"
PLATE_INK = "#1d1b24"
TYRE = "#2a2a30"
TYRE_D = "#18181c"
JERSEY = "#2f63c4"
JERSEY_D = "#224a99"
JERSEY_L = "#5b8ae0"
PANTS = "#2c3140"
PANTS_L = "#454c60"
GLOVE = "#26262d"
BOOT = "#ecebe6"
BOOT_D = "#b9bac0"
HELMET = "#f7f6f1"
HELMET_D = "#c9cbd2"
LENS = "#3fc1e8"


# ---------------------------------------------------------------- geometry
def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def mul(a, s):
    return (a[0] * s, a[1] * s)


def length(a):
    return math.hypot(a[0], a[1])


def norm(a):
    L = length(a)
    return (a[0] / L, a[1] / L)


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def rot(p, deg, about=(0.0, 0.0)):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    x, y = p[0] - about[0], p[1] - about[1]
    return (about[0] + x * c - y * s, about[1] + x * s + y * c)


def perp(a):
    return (-a[1], a[0])


def arc(c, r, a0, a1, n):
    """n+1 points on a circle from angle a0 to a1 (degrees)."""
    return [(c[0] + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             c[1] + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def signed_area(pts):
    return 0.5 * sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1]
                     for i in range(len(pts)))


def rounded(pts, r, n=3):
    """Replaces each corner with a curve of size r (scalar or one per corner)."""
    out = []
    m = len(pts)
    for i in range(m):
        p = pts[i]
        a = pts[i - 1]
        b = pts[(i + 1) % m]
        ri = r[i] if isinstance(r, (list, tuple)) else r
        if ri <= 0:
            out.append(p)
            continue
        da, db = length(sub(a, p)), length(sub(b, p))
        t = min(ri, da * 0.45, db * 0.45)
        p0 = add(p, mul(norm(sub(a, p)), t))
        p1 = add(p, mul(norm(sub(b, p)), t))
        for k in range(n + 1):
            u = k / n
            # quadratic Bezier p0 -> p -> p1
            q = add(add(mul(p0, (1 - u) ** 2), mul(p, 2 * u * (1 - u))), mul(p1, u * u))
            out.append(q)
    return out


def offset(pts, d):
    """Polygon grown outward by d (miters clamped), for outlines drawn underneath."""
    ccw = signed_area(pts) > 0
    m = len(pts)
    out = []
    for i in range(m):
        a, p, b = pts[i - 1], pts[i], pts[(i + 1) % m]
        e0, e1 = norm(sub(p, a)), norm(sub(b, p))
        n0 = (e0[1], -e0[0]) if ccw else (-e0[1], e0[0])
        n1 = (e1[1], -e1[0]) if ccw else (-e1[1], e1[0])
        nm = add(n0, n1)
        L = length(nm)
        if L < 1e-6:
            out.append(add(p, mul(n0, d)))
            continue
        nm = mul(nm, 1 / L)
        cosh = nm[0] * n0[0] + nm[1] * n0[1]
        if cosh < 0.5:  # sharp corner: bevel with two points
            out.append(add(p, mul(n0, d)))
            out.append(add(p, mul(n1, d)))
        else:
            out.append(add(p, mul(nm, d / cosh)))
    return out


def capsule(a, b, ra, rb=None, n=8):
    """Stadium from a to b, end radii ra and rb."""
    rb = ra if rb is None else rb
    d = norm(sub(b, a))
    ang = math.degrees(math.atan2(d[1], d[0]))
    return arc(b, rb, ang - 90, ang + 90, n) + arc(a, ra, ang + 90, ang + 270, n)


def band(path, w0, w1=None):
    """A strip of width w0..w1 along a polyline (simple for gentle curves)."""
    w1 = w0 if w1 is None else w1
    left, right = [], []
    m = len(path)
    for i, p in enumerate(path):
        if i == 0:
            t = norm(sub(path[1], p))
        elif i == m - 1:
            t = norm(sub(p, path[i - 1]))
        else:
            t = norm(add(norm(sub(p, path[i - 1])), norm(sub(path[i + 1], p))))
        w = (w0 + (w1 - w0) * i / (m - 1)) / 2
        nrm = perp(t)
        left.append(add(p, mul(nrm, w)))
        right.append(sub(p, mul(nrm, w)))
    return left + right[::-1]


def star(c, ro, ri, n=5, deg=90.0):
    return [(c[0] + (ro if k % 2 == 0 else ri) * math.cos(math.radians(deg + 180.0 * k / n)),
             c[1] + (ro if k % 2 == 0 else ri) * math.sin(math.radians(deg + 180.0 * k / n)))
            for k in range(2 * n)]


def _seg_cross(p1, p2, p3, p4):
    def o(a, b, c):
        v = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        return 0 if abs(v) < 1e-12 else (1 if v > 0 else -1)
    return o(p1, p2, p3) * o(p1, p2, p4) < 0 and o(p3, p4, p1) * o(p3, p4, p2) < 0


def check_simple(pts, where):
    m = len(pts)
    if m < 3 or abs(signed_area(pts)) < 1e-7:
        raise ValueError(f"{where}: degenerate polygon")
    for i in range(m):
        a, b = pts[i], pts[(i + 1) % m]
        for j in range(i + 2, m):
            if i == 0 and j == m - 1:
                continue
            if _seg_cross(a, b, pts[j], pts[(j + 1) % m]):
                raise ValueError(f"{where}: polygon crosses itself (edges {i} and {j})")


# ---------------------------------------------------------------- writer
def fmt(v):
    s = "%.3f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def fp(p):
    return fmt(p[0]) + "," + fmt(p[1])


class Shape:
    def __init__(self, name, about):
        self.name = name
        self.lines = [f"# {name}: {about}", "# generated by tools/make_art.py; edit that, not this file"]

    def note(self, text):
        self.lines.append("# " + text)

    def poly(self, col, pts):
        clean = []
        for p in pts:
            q = (round(p[0], 3), round(p[1], 3))
            if not clean or q != clean[-1]:
                clean.append(q)
        if len(clean) > 1 and clean[0] == clean[-1]:
            clean.pop()
        check_simple(clean, f"{self.name} line {len(self.lines) + 1}")
        self.lines.append("poly " + col + " " + " ".join(fp(p) for p in clean))

    def circle(self, col, c, r):
        self.lines.append(f"circle {col} {fp(c)} {fmt(r)}")

    def ring(self, col, c, r, w):
        self.lines.append(f"ring {col} {fp(c)} {fmt(r)} {fmt(w)}")

    def rect(self, col, a, b):
        self.lines.append(f"rect {col} {fp(a)} {fp(b)}")

    def line(self, col, a, b, w):
        self.lines.append(f"line {col} {fp(a)} {fp(b)} {fmt(w)}")

    # composites
    def outlined(self, col, pts, ow=0.018, ink=INK):
        self.poly(ink, offset(pts, ow))
        self.poly(col, pts)

    def tube(self, col, path, w, ink=INK, ow=0.016, caps=True):
        """Round-jointed thick polyline with an outline underneath."""
        for k in range(2):
            c, ww = (ink, w + 2 * ow) if k == 0 else (col, w)
            if ow <= 0 and k == 0:
                continue
            for i in range(len(path) - 1):
                self.line(c, path[i], path[i + 1], ww)
            pts = path if caps else path[1:-1]
            for p in pts:
                self.circle(c, p, ww / 2)

    def bounds(self):
        """Extent of everything drawn, as (xmin, ymin, xmax, ymax)."""
        xs, ys = [], []
        for l in self.lines:
            t = l.split()
            if t[0] == "#":
                continue
            nums = [tuple(map(float, p.split(","))) for p in t[2:] if "," in p]
            pad = 0.0
            if t[0] == "circle":
                pad = float(t[3])
            elif t[0] == "ring":
                pad = float(t[3]) + float(t[4]) / 2
            elif t[0] == "line":
                pad = float(t[4]) / 2
            for (x, y) in nums:
                xs += [x - pad, x + pad]
                ys += [y - pad, y + pad]
        return min(xs), min(ys), max(xs), max(ys)

    def expect(self, x0, y0, x1, y1, tol=0.002):
        """Stops the run if anything is drawn outside the box the sprite promises."""
        b = self.bounds()
        if b[0] < x0 - tol or b[1] < y0 - tol or b[2] > x1 + tol or b[3] > y1 + tol:
            raise ValueError(f"{self.name}: drawn extent x {b[0]:.3f}..{b[2]:.3f}, y {b[1]:.3f}..{b[3]:.3f} "
                             f"leaves x {x0}..{x1}, y {y0}..{y1}")
        return self

    def write(self, out_dir):
        path = os.path.join(out_dir, self.name + ".shape")
        with open(path, "w") as f:
            f.write("\n".join(self.lines) + "\n")
        return path, sum(1 for l in self.lines if not l.startswith("#"))


# ---------------------------------------------------------------- rig pose
REAR_HUB = (-0.72, -0.42)
FRONT_HUB = (0.72, -0.42)
FORK_TOP = (0.41, 0.50)          # top clamp on the steering axis
GRIP = (0.27, 0.61)              # handlebar grip, where the hand joint sits
HIP = (-0.36, 0.45)              # rider's hip joint above the seat
ANKLE = (-0.155, -0.08)          # ankle joint; the boot sole rests on the footpeg
FOOTPEG = (-0.12, -0.185)

ARM_LEN = 0.5       # shoulder to hand (joints at local x = -0.25 and +0.25)
THIGH_LEN = 0.45    # hip to knee (joints at local x = -0.225 and +0.225)
SHIN_LEN = 0.45     # knee to ankle (joints at local x = -0.225 and +0.225)
TORSO_HIP = (0.0, -0.24)    # torso-local hip joint
TORSO_SHOULDER = (0.0, 0.22)
TORSO_NECK = (0.02, 0.29)
HEAD_NECK = (-0.04, -0.16)  # head-local neck joint
HEAD_RADIUS = 0.2


def _solve_rig():
    # knee: two-link IK from hip to ankle, bending forward
    d = sub(ANKLE, HIP)
    L = length(d)
    mid = lerp(HIP, ANKLE, 0.5)
    h = math.sqrt(THIGH_LEN ** 2 - (L / 2) ** 2)
    fwd = norm((-d[1], d[0]))
    if fwd[0] < 0:
        fwd = mul(fwd, -1)
    knee = add(mid, mul(fwd, h))
    # torso lean: the shoulder sits an arm's length from the grip
    hs = TORSO_SHOULDER[1] - TORSO_HIP[1]
    lo, hi = -80.0, 0.0   # degrees, negative leans forward
    for _ in range(60):
        a = (lo + hi) / 2
        sh = add(HIP, rot((0, hs), a))
        if length(sub(GRIP, sh)) > ARM_LEN:
            hi = a
        else:
            lo = a
    lean = (lo + hi) / 2
    shoulder = add(HIP, rot((0, hs), lean))
    torso_c = sub(HIP, rot(TORSO_HIP, lean))
    neck = add(torso_c, rot(TORSO_NECK, lean))
    head_angle = 0.0
    head_c = sub(neck, rot(HEAD_NECK, head_angle))

    def seg(a, b):
        return {"pos": lerp(a, b, 0.5), "angle": math.degrees(math.atan2(b[1] - a[1], b[0] - a[0]))}

    parts = {
        "leg_upper": dict(sprite="rider_leg_upper", **seg(HIP, knee)),
        "leg_lower": dict(sprite="rider_leg_lower", **seg(knee, ANKLE)),
        "body": {"sprite": "rider_body", "pos": torso_c, "angle": lean},
        "head": {"sprite": "rider_head", "pos": head_c, "angle": head_angle},
        "arm": dict(sprite="rider_arm", **seg(shoulder, GRIP)),
    }
    return {
        "rear_hub": REAR_HUB, "front_hub": FRONT_HUB, "wheel_radius": 0.38,
        "hip": HIP, "knee": knee, "ankle": ANKLE, "shoulder": shoulder, "grip": GRIP,
        "neck": neck, "footpeg": FOOTPEG, "parts": parts,
        "draw_order": ["leg_lower", "leg_upper", "body", "head", "arm"],
        "ground_y": -2.6,
    }


RIG = _solve_rig()


# ---------------------------------------------------------------- sprites
def make_bike():
    s = Shape("bike", "dirt bike chassis, pivot at the centre of mass, faces +x; hubs at (+-0.72,-0.42)")
    fork_dir = norm(sub(FRONT_HUB, FORK_TOP))
    fork_fwd = (-fork_dir[1], fork_dir[0]) if -fork_dir[1] > 0 else (fork_dir[1], -fork_dir[0])
    pivot = (-0.19, -0.10)   # swingarm pivot

    s.note("rear shock")
    shock_top, shock_bot = (-0.21, 0.17), (-0.38, -0.20)
    s.tube(STEEL_D, [shock_top, shock_bot], 0.035)
    for i in range(6):
        p = lerp(shock_top, shock_bot, 0.18 + i * 0.11)
        q = add(p, mul(perp(norm(sub(shock_bot, shock_top))), 0.035))
        r = sub(p, mul(perp(norm(sub(shock_bot, shock_top))), 0.035))
        s.line(GOLD, add(q, (0, 0.012)), add(r, (0, -0.012)), 0.022)

    s.note("chain and swingarm")
    s.line(INK, (-0.07, -0.225), (-0.7, -0.5), 0.03)
    arm_pts = [add(pivot, (0.03, 0.055)), add(REAR_HUB, (0.0, 0.045)), add(REAR_HUB, (-0.05, 0.0)),
               add(REAR_HUB, (0.0, -0.045)), add(pivot, (0.02, -0.06)), add(pivot, (0.06, 0.0))]
    arm_pts = rounded(arm_pts, 0.03, 3)
    s.outlined(STEEL, arm_pts)
    s.poly(STEEL_L, band([add(pivot, (0.0, 0.03)), add(REAR_HUB, (0.02, 0.022))], 0.018))
    s.circle(INK, REAR_HUB, 0.04)
    s.circle(STEEL_D, REAR_HUB, 0.026)

    s.note("frame")
    s.tube(FRAME, [(0.44, 0.4), (0.1, 0.25), (-0.17, 0.14), pivot], 0.055)
    s.tube(FRAME, [(0.46, 0.3), (0.31, -0.06), (0.17, -0.27), (-0.1, -0.29), pivot], 0.045)
    s.tube(FRAME, [(-0.13, 0.17), (-0.68, 0.29)], 0.035)
    s.tube(FRAME, [(-0.18, -0.02), (-0.56, 0.26)], 0.03)

    s.note("engine")
    cyl = [(0.02, -0.08), (0.26, -0.08), (0.31, 0.15), (0.07, 0.17)]
    s.outlined(STEEL_D, rounded(cyl, 0.02, 2))
    for i in range(5):
        y = -0.04 + i * 0.04
        s.line(FRAME, (0.04 + (y + 0.08) * 0.22, y), (0.28 + (y + 0.08) * 0.22, y), 0.014)
    head = [(0.06, 0.14), (0.31, 0.12), (0.33, 0.2), (0.09, 0.22)]
    s.outlined(FRAME_L, rounded(head, 0.02, 2))
    s.note("exhaust header: loops out in front of the cylinder, then back over the cases")
    header = [(0.3, 0.13), (0.37, 0.06), (0.37, -0.04), (0.3, -0.09), (0.16, -0.07), (-0.05, -0.02),
              (-0.2, 0.04), (-0.36, 0.11)]
    s.tube(STEEL_D, header, 0.05)
    s.tube(STEEL, header, 0.026, ow=0)
    s.poly(STEEL_L, band(header[1:4], 0.01))
    case = [(-0.2, -0.04), (0.22, -0.05), (0.28, -0.16), (0.16, -0.27), (-0.1, -0.28), (-0.22, -0.17)]
    s.outlined(STEEL, rounded(case, 0.05, 3))
    s.circle(STEEL_D, (0.02, -0.165), 0.085)
    s.circle(STEEL_L, (0.02, -0.165), 0.06)
    s.circle(STEEL_D, (0.02, -0.165), 0.022)
    s.circle(FRAME, (-0.08, -0.2), 0.035)

    s.note("footpeg")
    s.tube(FRAME, [add(FOOTPEG, (-0.05, 0.01)), add(FOOTPEG, (0.05, -0.005))], 0.03)

    s.note("rear fender")
    rf = [(-0.4, 0.33), (-0.8, 0.34), (-1.08, 0.41), (-1.1, 0.37), (-0.94, 0.29), (-0.7, 0.24), (-0.45, 0.24)]
    s.outlined(ORANGE, rounded(rf, [0.0, 0.08, 0.02, 0.02, 0.06, 0.04, 0.0], 3))
    s.poly(ORANGE_L, band([(-0.78, 0.325), (-0.95, 0.355), (-1.05, 0.378)], 0.018, 0.01))

    s.note("muffler")
    m0, m1 = (-0.33, 0.1), (-0.85, 0.24)
    s.tube(STEEL, [m0, m1], 0.12, ow=0.018)
    s.poly(STEEL_L, band([lerp(m0, m1, 0.08), lerp(m0, m1, 0.9)], 0.03))
    md = norm(sub(m1, m0))
    cap = [add(m1, add(mul(perp(md), 0.063), mul(md, -0.04))), add(m1, add(mul(perp(md), 0.063), mul(md, 0.02))),
           add(m1, add(mul(perp(md), -0.063), mul(md, 0.02))), add(m1, add(mul(perp(md), -0.063), mul(md, -0.04)))]
    s.poly(FRAME, rounded(cap, 0.02, 2))
    s.circle(INK, add(m1, mul(md, 0.03)), 0.025)
    for t in (0.2, 0.75):
        p = lerp(m0, m1, t)
        s.line(STEEL_D, add(p, mul(perp(md), 0.062)), sub(p, mul(perp(md), 0.062)), 0.018)

    s.note("side panel with the (mirror-safe) number 8")
    sp = [(-0.1, 0.33), (-0.64, 0.33), (-0.6, 0.16), (-0.47, 0.06), (-0.22, 0.07), (-0.12, 0.17)]
    s.outlined(WHITE, rounded(sp, [0.02, 0.04, 0.06, 0.06, 0.06, 0.04], 3))
    s.poly(ORANGE, band([(-0.16, 0.3), (-0.58, 0.3)], 0.035))
    for c, r in (((-0.37, 0.219), 0.048), ((-0.37, 0.128), 0.056)):
        s.circle(PLATE_INK, c, r)
    for c, r in (((-0.37, 0.219), 0.022), ((-0.37, 0.128), 0.028)):
        s.circle(WHITE, c, r)

    s.note("seat")
    seat = [(0.14, 0.37), (0.02, 0.41), (-0.3, 0.39), (-0.72, 0.37), (-0.82, 0.35), (-0.8, 0.31),
            (-0.4, 0.32), (0.0, 0.32), (0.12, 0.33)]
    s.outlined(SEAT, rounded(seat, [0.02, 0.06, 0.1, 0.04, 0.02, 0.02, 0.0, 0.0, 0.02], 3))
    s.poly(SEAT_L, band([(0.0, 0.395), (-0.3, 0.377), (-0.7, 0.357)], 0.014))

    s.note("tank and radiator shroud")
    tank = [(0.0, 0.33), (0.1, 0.39), (0.3, 0.45), (0.42, 0.44), (0.45, 0.36), (0.44, 0.2), (0.36, 0.05),
            (0.22, 0.03), (0.15, 0.12), (0.09, 0.24)]
    tank = rounded(tank, [0.02, 0.08, 0.06, 0.04, 0.03, 0.06, 0.05, 0.04, 0.05, 0.04], 3)
    s.outlined(ORANGE, tank)
    s.poly(ORANGE_D, rounded([(0.22, 0.06), (0.36, 0.07), (0.42, 0.2), (0.3, 0.15), (0.2, 0.15)], 0.03, 2))
    s.poly(ORANGE_L, band([(0.1, 0.375), (0.22, 0.415), (0.36, 0.43)], 0.022, 0.012))
    s.poly(WHITE, rounded([(0.16, 0.27), (0.4, 0.33), (0.41, 0.27), (0.3, 0.2), (0.18, 0.2)], 0.03, 2))
    s.poly(PLATE_INK, rounded([(0.22, 0.255), (0.37, 0.29), (0.37, 0.27), (0.28, 0.225), (0.23, 0.23)], 0.01, 1))
    for i in range(3):
        a = (0.25 + i * 0.05, 0.13 - i * 0.01)
        s.line(ORANGE_D, a, add(a, (0.07, 0.03)), 0.014)

    s.note("front fender")
    ff = [(0.4, 0.25), (0.56, 0.33), (0.84, 0.3), (1.04, 0.22), (1.12, 0.15), (1.08, 0.14), (0.86, 0.22),
          (0.6, 0.25), (0.44, 0.2)]
    s.outlined(ORANGE, rounded(ff, [0.02, 0.08, 0.1, 0.06, 0.02, 0.02, 0.08, 0.06, 0.02], 3))
    s.poly(ORANGE_L, band([(0.6, 0.305), (0.84, 0.285), (1.02, 0.215)], 0.018, 0.01))

    s.note("front fork")
    top = FORK_TOP
    split = add(top, mul(fork_dir, 0.5))
    s.tube(FRAME, [top, split], 0.075, caps=False)
    s.line(FRAME_L, add(top, mul(fork_fwd, 0.018)), add(split, mul(fork_fwd, 0.018)), 0.016)
    low = add(FRONT_HUB, mul(fork_dir, -0.02))
    s.tube(GOLD, [split, low], 0.05, caps=False)
    s.line(STEEL_L, add(split, mul(fork_fwd, 0.01)), add(low, mul(fork_fwd, 0.01)), 0.012)
    s.note("fork guard and axle lug")
    g0 = add(split, mul(fork_dir, 0.06))
    g1 = add(FRONT_HUB, mul(fork_dir, -0.1))
    guard = [add(g0, mul(fork_fwd, 0.045)), add(g1, mul(fork_fwd, 0.05)), add(g1, mul(fork_fwd, -0.005)),
             add(g0, mul(fork_fwd, -0.01))]
    s.outlined(ORANGE_D, rounded(guard, 0.015, 2))
    lug = [add(FRONT_HUB, add(mul(fork_dir, -0.1), mul(fork_fwd, 0.04))),
           add(FRONT_HUB, add(mul(fork_dir, 0.035), mul(fork_fwd, 0.04))),
           add(FRONT_HUB, add(mul(fork_dir, 0.035), mul(fork_fwd, -0.04))),
           add(FRONT_HUB, add(mul(fork_dir, -0.1), mul(fork_fwd, -0.04)))]
    s.outlined(FRAME, rounded(lug, 0.02, 2))
    s.circle(STEEL_D, FRONT_HUB, 0.026)

    s.note("triple clamps and handlebar")
    for t, w in ((0.0, 0.05), (0.15, 0.045)):
        c = add(top, mul(fork_dir, t))
        s.tube(FRAME_L, [add(c, mul(fork_fwd, 0.05)), add(c, mul(fork_fwd, -0.07))], w)
    bar_base = add(top, (-0.01, 0.035))
    s.tube(FRAME, [bar_base, add(GRIP, (0.03, 0.0))], 0.03)
    s.tube(SEAT, [add(GRIP, (0.045, 0.0)), add(GRIP, (-0.03, 0.0))], 0.045)
    s.line(STEEL_D, add(GRIP, (0.04, 0.02)), add(GRIP, (0.14, -0.01)), 0.014)
    s.tube(ORANGE_D, [lerp(bar_base, GRIP, 0.3), lerp(bar_base, GRIP, 0.65)], 0.04, ow=0.01)

    s.note("front number plate")
    p0 = add(top, add(mul(fork_dir, 0.02), mul(fork_fwd, 0.04)))
    p1 = add(top, add(mul(fork_dir, 0.3), mul(fork_fwd, 0.05)))
    plate = [add(p0, mul(fork_fwd, -0.01)), add(p0, mul(fork_fwd, 0.06)), lerp(add(p0, mul(fork_fwd, 0.1)),
             add(p1, mul(fork_fwd, 0.1)), 0.5), add(p1, mul(fork_fwd, 0.06)), add(p1, mul(fork_fwd, -0.01))]
    s.outlined(WHITE, rounded(plate, 0.03, 3))
    s.poly(ORANGE, band([add(p0, mul(fork_fwd, 0.01)), add(p1, mul(fork_fwd, 0.01))], 0.025))
    return s


def make_wheel():
    s = Shape("wheel", "knobby wheel, radius 0.38 to the tread tips, centred on the hub")
    R = 0.38
    n = 22
    for i in range(n):
        a = 360.0 * i / n
        k = [rot((0.33, -0.026), a), rot((R, -0.02), a), rot((R, 0.02), a), rot((0.33, 0.026), a)]
        s.poly(TYRE_D, k)
    s.circle(TYRE_D, (0, 0), 0.358)
    s.circle(TYRE, (0, 0), 0.345)
    s.ring("#3a3a42", (0, 0), 0.318, 0.012)
    s.note("rim (the orange stretch marks rotation)")
    s.ring(STEEL_D, (0, 0), 0.283, 0.03)
    s.ring(STEEL, (0, 0), 0.286, 0.016)
    s.poly(ORANGE, arc((0, 0), 0.297, 10, 70, 10) + arc((0, 0), 0.272, 70, 10, 10))
    s.note("spokes, crossing in pairs")
    for i in range(12):
        a = 30.0 * i
        s.line(STEEL_D, rot((0.045, 0.0), a + (8 if i % 2 else -8)), rot((0.27, 0.0), a), 0.011)
    s.note("brake disc and hub")
    s.circle(FRAME, (0, 0), 0.125)
    s.circle(STEEL_D, (0, 0), 0.115)
    for i in range(6):
        s.circle(FRAME, rot((0.085, 0.0), 60 * i + 30), 0.017)
    s.circle(FRAME, (0, 0), 0.065)
    s.circle(STEEL, (0, 0), 0.05)
    s.circle(STEEL_L, (-0.01, 0.01), 0.028)
    s.circle(ORANGE, rot((0.085, 0.0), 0), 0.017)
    return s


def make_head():
    s = Shape("rider_head", "motocross helmet, radius 0.2, faces +x; neck joint at (-0.04,-0.16)")
    shell = [(-0.19, 0.02), (-0.16, 0.13), (-0.06, 0.2), (0.07, 0.2), (0.17, 0.13), (0.21, 0.02),
             (0.25, -0.08), (0.2, -0.17), (0.08, -0.2), (-0.08, -0.19), (-0.17, -0.12)]
    shell = rounded(shell, [0.06, 0.06, 0.06, 0.06, 0.05, 0.03, 0.04, 0.05, 0.04, 0.06, 0.06], 3)
    s.outlined(HELMET, shell, 0.02)
    s.note("shade and stripe")
    s.poly(HELMET_D, rounded([(-0.17, -0.1), (-0.08, -0.18), (0.06, -0.19), (0.0, -0.12), (-0.1, -0.05),
                              (-0.18, -0.01)], 0.04, 2))
    s.poly(ORANGE, rounded([(-0.17, 0.1), (-0.05, 0.19), (0.06, 0.195), (0.02, 0.13), (-0.08, 0.06),
                            (-0.185, 0.03)], 0.03, 2))
    s.note("chin bar")
    chin = [(0.06, -0.08), (0.22, -0.05), (0.25, -0.09), (0.2, -0.17), (0.09, -0.19), (0.02, -0.15)]
    s.outlined(ORANGE, rounded(chin, [0.03, 0.03, 0.03, 0.04, 0.03, 0.03], 2), 0.014)
    for i in range(3):
        s.line(ORANGE_D, (0.14 + i * 0.03, -0.095), (0.12 + i * 0.03, -0.16), 0.012)
    s.note("goggles under the peak")
    s.poly(INK, rounded([(0.03, 0.07), (0.2, 0.07), (0.22, -0.045), (0.03, -0.05)], 0.02, 2))
    s.poly(SEAT, band([(-0.18, 0.02), (0.04, 0.015)], 0.045))
    s.poly(LENS, rounded([(0.08, 0.05), (0.195, 0.05), (0.205, -0.03), (0.08, -0.03)], 0.025, 2))
    s.poly(WHITE, [(0.11, 0.04), (0.15, 0.04), (0.12, -0.01), (0.1, -0.01)])
    s.note("peak")
    peak = [(0.0, 0.16), (0.18, 0.14), (0.32, 0.1), (0.31, 0.075), (0.16, 0.085), (0.02, 0.11)]
    s.outlined(ORANGE, rounded(peak, [0.02, 0.03, 0.015, 0.015, 0.03, 0.02], 2), 0.014)
    s.poly(ORANGE_L, band([(0.05, 0.145), (0.18, 0.128), (0.28, 0.1)], 0.012, 0.006))
    s.poly("#ffffff80", rounded([(-0.12, 0.13), (-0.05, 0.175), (-0.03, 0.16), (-0.1, 0.115)], 0.01, 1))
    return s


def make_body():
    s = Shape("rider_body", "rider torso, 0.25 wide x 0.6 tall, chest toward +x; hip (0,-0.24), shoulder (0,0.22)")
    torso = [(-0.11, -0.3), (0.1, -0.3), (0.12, -0.12), (0.145, 0.08), (0.13, 0.24), (0.06, 0.3),
             (-0.06, 0.305), (-0.13, 0.25), (-0.145, 0.05), (-0.125, -0.15)]
    torso = rounded(torso, [0.03, 0.03, 0.05, 0.06, 0.06, 0.05, 0.05, 0.06, 0.08, 0.05], 3)
    s.outlined(JERSEY, torso, 0.02)
    s.note("back shade, side panel, collar")
    s.poly(JERSEY_D, rounded([(-0.125, -0.2), (-0.05, -0.2), (-0.07, 0.05), (-0.07, 0.22), (-0.12, 0.24),
                              (-0.14, 0.05)], 0.03, 2))
    s.poly(WHITE, rounded([(0.035, -0.18), (0.075, -0.18), (0.1, 0.05), (0.09, 0.2), (0.055, 0.2),
                           (0.06, 0.05)], 0.02, 2))
    s.poly(ORANGE, rounded([(0.058, -0.14), (0.072, -0.14), (0.09, 0.05), (0.08, 0.17), (0.068, 0.17),
                            (0.076, 0.05)], 0.008, 1))
    s.poly(ORANGE, rounded([(-0.07, 0.27), (0.06, 0.275), (0.085, 0.3), (0.04, 0.315), (-0.06, 0.315),
                            (-0.09, 0.29)], 0.015, 2))
    s.note("pants and belt at the waist")
    s.poly(PANTS, rounded([(-0.11, -0.3), (0.1, -0.3), (0.11, -0.2), (-0.12, -0.2)], [0.03, 0.03, 0.0, 0.0], 3))
    s.rect(ORANGE_D, (-0.12, -0.215), (0.112, -0.195))
    return s


def make_arm():
    s = Shape("rider_arm", "sleeve and glove, shoulder joint at (-0.25,0), hand joint at (0.25,0)")
    s.outlined(JERSEY, capsule((-0.25, 0.0), (0.1, 0.0), 0.065, 0.05), 0.018)
    s.poly(JERSEY_D, band([(-0.27, -0.03), (0.08, -0.028)], 0.03, 0.022))
    s.poly(WHITE, band([(-0.2, 0.022), (0.06, 0.02)], 0.016, 0.012))
    s.note("cuff and glove")
    glove = capsule((0.13, 0.0), (0.27, 0.0), 0.048, 0.052)
    s.outlined(GLOVE, glove, 0.016)
    s.poly(ORANGE, rounded([(0.2, 0.045), (0.29, 0.04), (0.29, 0.02), (0.2, 0.025)], 0.008, 1))
    s.poly(WHITE, rounded([(0.085, 0.052), (0.135, 0.05), (0.135, -0.05), (0.085, -0.052)], 0.01, 1))
    return s


def make_leg_upper():
    s = Shape("rider_leg_upper", "thigh, hip joint at (-0.225,0), knee joint at (0.225,0)")
    s.outlined(PANTS, capsule((-0.225, 0.0), (0.225, 0.0), 0.08, 0.065), 0.018)
    s.poly(ORANGE, band([(-0.23, 0.035), (0.14, 0.03)], 0.022, 0.016))
    s.poly(PANTS_L, band([(-0.2, -0.045), (0.15, -0.038)], 0.018, 0.012))
    s.note("knee brace")
    s.outlined(BOOT_D, rounded([(0.17, 0.065), (0.29, 0.055), (0.29, -0.055), (0.17, -0.065)], 0.035, 3), 0.014)
    return s


def make_leg_lower():
    s = Shape("rider_leg_lower", "shin and boot, knee joint at (-0.225,0), ankle joint at (0.225,0); toe toward +y")
    s.outlined(PANTS, capsule((-0.225, 0.0), (0.0, 0.0), 0.065, 0.06), 0.018)
    s.note("boot: shaft along the shin, foot toward +y")
    boot = [(-0.06, -0.066), (-0.06, 0.066), (0.15, 0.074), (0.2, 0.17), (0.245, 0.23), (0.295, 0.22),
            (0.305, 0.1), (0.305, -0.055), (0.27, -0.085), (0.12, -0.072)]
    boot = rounded(boot, [0.01, 0.01, 0.05, 0.04, 0.03, 0.03, 0.02, 0.03, 0.03, 0.02], 3)
    s.outlined(BOOT, boot, 0.018)
    s.poly(BOOT_D, rounded([(-0.06, -0.066), (0.12, -0.072), (0.22, -0.082), (0.2, -0.035), (-0.06, -0.03)],
                           0.02, 2))
    s.note("sole and buckles")
    s.poly(INK, rounded([(0.285, -0.08), (0.325, -0.055), (0.325, 0.2), (0.3, 0.232), (0.285, 0.18)], 0.015, 2))
    for x in (0.0, 0.07, 0.14):
        s.line(BOOT_D, (x, -0.064), (x + 0.015, 0.07), 0.022)
        s.rect(STEEL_D, (x - 0.003, 0.04), (x + 0.03, 0.064))
    s.poly(ORANGE, band([(-0.06, 0.0), (0.18, 0.0)], 0.02))
    return s


def make_smoke():
    s = Shape("smoke", "exhaust puff, about 0.5 across")
    for (c, r, col) in (((-0.1, -0.04), 0.15, "#9c9ca4a0"), ((0.08, -0.06), 0.14, "#a8a8b0a0"),
                        ((0.0, 0.07), 0.17, "#bcbcc4a0"), ((0.13, 0.08), 0.11, "#c8c8d0a0"),
                        ((-0.13, 0.1), 0.1, "#d0d0d8a0")):
        s.circle(col, c, r)
    s.circle("#ffffff50", (-0.03, 0.12), 0.07)
    return s


def _icon_shadowed(s, pts_list):
    for pts in pts_list:
        s.poly("#00000055", [add(p, (0.025, -0.035)) for p in pts])
    for pts in pts_list:
        s.poly("#ffffff", pts)


def make_icons():
    out = []
    arrow = [(-0.32, 0.1), (0.04, 0.1), (0.04, 0.26), (0.34, 0.0), (0.04, -0.26), (0.04, -0.1), (-0.32, -0.1)]
    arrow = rounded(arrow, [0.04, 0.01, 0.03, 0.04, 0.03, 0.01, 0.04], 2)
    s = Shape("icon_gas", "throttle: right-pointing arrow, fits -0.5..0.5")
    _icon_shadowed(s, [arrow])
    out.append(s)
    out.append(make_brake_icon())
    s = Shape("icon_swap", "turn around: two curved arrows, fits -0.5..0.5")
    shapes = []
    for k in (0, 180):
        shapes.append(arc((0, 0), 0.3, 20 + k, 150 + k, 12) + arc((0, 0), 0.19, 150 + k, 20 + k, 12))
        shapes.append(_arrow_head(20 + k, 0.245))
    _icon_shadowed(s, shapes)
    out.append(s)
    s = Shape("icon_lean", "lean: an arrow turning clockwise over the top (mirrored, the other way), fits -0.5..0.5")
    band = arc((0, -0.08), 0.34, 15, 165, 16) + arc((0, -0.08), 0.22, 165, 15, 16)
    _icon_shadowed(s, [band, [add(p, (0, -0.08)) for p in _arrow_head(15, 0.28)]])
    out.append(s)
    s = Shape("icon_pause", "pause: two bars, fits -0.5..0.5")
    bars = [rounded([(x0, 0.3), (x0 + 0.19, 0.3), (x0 + 0.19, -0.3), (x0, -0.3)], 0.05, 2) for x0 in (-0.28, 0.09)]
    _icon_shadowed(s, bars)
    out.append(s)
    return out


def make_brake_icon():
    """A drilled brake disc with its caliper gripping the rim ahead (toward +x,
    where the gas arrow points), so it reads as a brake, not as "back"."""
    s = Shape("icon_brake", "brake: drilled disc with the caliper on its front rim, fits -0.5..0.5")
    c, r = (-0.05, 0.0), 0.36
    disc = arc(c, r, 0, 360, 48)[:-1]
    caliper = rounded(arc(c, 0.445, -40, 40, 12) + arc(c, 0.19, 40, -40, 12), 0.05, 3)
    for pts in (disc, caliper):
        s.poly("#00000055", [add(p, (0.025, -0.035)) for p in pts])
    s.poly("#ffffff", disc)
    s.note("drilled holes in a ring, the hub and its bolts")
    for k in range(10):
        s.circle("#0000003a", add(c, rot((0.265, 0.0), 18 + 36 * k)), 0.035)
    s.circle("#00000030", c, 0.15)
    s.circle("#ffffff", c, 0.1)
    for k in range(5):
        s.circle("#0000004a", add(c, rot((0.065, 0.0), 90 + 72 * k)), 0.018)
    s.note("the caliper: dark body, a lit edge and two bolts")
    s.poly("#2c3e50", caliper)
    s.poly("#ffffff40", band(arc(c, 0.41, -30, 30, 8), 0.025))
    for deg in (-22, 22):
        s.circle("#ffffffb0", add(c, rot((0.31, 0.0), deg)), 0.03)
    return s


def _arrow_head(deg, r):
    """Arrow head at angle deg on a circle of radius r, pointing clockwise."""
    base = rot((r, 0.0), deg)
    radial = norm(base)
    tangent = (radial[1], -radial[0])  # clockwise direction
    tip = add(base, mul(tangent, 0.16))
    return [add(base, mul(radial, 0.13)), tip, sub(base, mul(radial, 0.13)), add(base, mul(tangent, -0.01))]


def clamp_x(pts, lo=-12.0, hi=12.0):
    """Keeps a backdrop strip inside its tile so copies meet edge to edge."""
    return [(min(hi, max(lo, x)), y) for (x, y) in pts]


def _periodic(x, terms):
    return sum(a * math.sin(2 * math.pi * k * x / 24.0 + ph) for (k, a, ph) in terms)


def make_clouds():
    s = Shape("bg_clouds", "meadow clouds, x -12..12 (tiles), y 2..4")
    puffs = [(-0.75, 0.12, 0.36), (-0.3, 0.32, 0.5), (0.32, 0.36, 0.58), (0.85, 0.14, 0.4)]
    for (cx, cy, w) in ((-9.3, 3.05, 1.0), (-4.6, 3.3, 0.7), (0.2, 2.85, 1.2), (5.2, 3.1, 0.85),
                        (9.6, 2.8, 0.6)):
        # flat-bottomed: every puff sits on the base stadium, shadow copy drawn first, lower
        for col, dy0 in (("#d2e2f1", -0.07 * w), ("#ffffff", 0.0)):
            base = capsule((cx - 0.9 * w, cy - 0.12 * w + dy0), (cx + 0.95 * w, cy - 0.12 * w + dy0), 0.24 * w, n=8)
            s.poly(col, base)
            for (dx, dy, r) in puffs:
                s.circle(col, (cx + dx * w, cy + dy * w + dy0), r * w)
        s.circle("#ffffff", (cx - 0.05 * w, cy + 0.05 * w), 0.45 * w)
    return s


def make_mountains():
    s = Shape("bg_mountains", "distant mountains, x -12..12 (tiles), y -2..3")
    layers = (
        ("#c4d3e5", "#b2c4da", [(-12, 1.3), (-10.2, 2.4), (-8.6, 1.5), (-6.4, 2.95), (-4.3, 1.4), (-2.4, 2.2),
                                (-0.9, 1.6), (1.4, 2.85), (3.6, 1.3), (5.5, 2.3), (7.1, 1.7), (9.4, 2.7),
                                (12, 1.3)], True),
        ("#9fb3cb", "#8ea3bd", [(-12, 0.2), (-9.8, 1.4), (-7.8, 0.3), (-5.3, 1.75), (-3.2, 0.4), (-1.1, 1.25),
                                (0.6, 0.5), (3.0, 1.9), (5.0, 0.4), (6.9, 1.3), (9.3, 0.3), (10.8, 1.0),
                                (12, 0.2)], False),
    )
    for body, shade, ridge, snow in layers:
        s.poly(body, ridge + [(12, -2), (-12, -2)])
        for i in range(1, len(ridge) - 1):
            a, p, b = ridge[i - 1], ridge[i], ridge[i + 1]
            if p[1] > a[1] and p[1] > b[1]:
                # the shaded face: from the peak down its right flank to the foot of the range
                s.poly(shade, [p, b, (b[0] - 0.2, -2), (p[0] + 0.15 * (b[0] - p[0]), -2)])
                if snow and p[1] > 2.3:
                    l, r = lerp(p, a, 0.38), lerp(p, b, 0.33)
                    cap = [p, r]
                    for k in range(1, 4):
                        q = lerp(r, l, k / 4.0)
                        cap.append((q[0], q[1] + (0.12 if k % 2 else -0.05)))
                    cap.append(l)
                    s.poly("#f4f7fb", cap)
                    s.poly("#dbe4ef", [p, r, lerp(r, l, 0.25), (p[0] + 0.05, p[1] - 0.2)])
    return s


def make_hills():
    s = Shape("bg_hills", "rolling hills, x -12..12 (tiles), y -3..0.5")
    far = [(x, -0.35 + _periodic(x, [(2, 0.45, 0.3), (3, 0.25, 1.9), (5, 0.12, 0.7)])) for x in
           [-12 + i * 0.5 for i in range(49)]]
    near = [(x, -1.55 + _periodic(x, [(1, 0.3, 2.4), (3, 0.4, 0.2), (4, 0.15, 2.0)])) for x in
            [-12 + i * 0.5 for i in range(49)]]
    s.poly("#9bcf7a", far + [(12, -3), (-12, -3)])
    s.poly("#8ac46a", [(x, y - 0.25) for (x, y) in far] + [(12, -3), (-12, -3)])
    s.poly("#6fb352", near + [(12, -3), (-12, -3)])
    s.poly("#84c464", clamp_x(band(near, 0.08)))
    return s


def make_trees():
    s = Shape("bg_trees", "row of trees on a ground band, x -12..12 (tiles), y -3..0")
    trees = ((-11.0, "pine", 1.0), (-9.6, "round", 1.1), (-8.6, "round", 0.8), (-6.9, "pine", 1.25),
             (-5.9, "pine", 0.9), (-4.2, "round", 1.15), (-2.3, "pine", 1.0), (-1.2, "round", 0.9),
             (0.9, "round", 1.2), (2.4, "pine", 1.1), (3.3, "pine", 0.85), (5.0, "round", 1.0),
             (6.8, "pine", 1.2), (8.1, "round", 1.05), (9.2, "round", 0.8), (10.9, "pine", 0.95))
    base = -2.4
    for (x, kind, k) in trees:
        k *= 0.88 if kind == "pine" else 0.95   # keeps the tallest crown under y = 0
        if kind == "pine":
            s.rect("#6b4a2f", (x - 0.07 * k, base), (x + 0.07 * k, base + 0.45 * k))
            for j, (w, y0, y1) in enumerate(((0.62, 0.3, 1.3), (0.5, 0.8, 1.75), (0.36, 1.25, 2.1))):
                pts = [(x - w * k, base + y0 * k), (x + w * k, base + y0 * k), (x, base + y1 * k)]
                s.poly("#2f6e3a", offset(pts, 0.04))
                s.poly("#3f8a47", pts)
                s.poly("#57a55a", [pts[2], (x - w * k * 0.55, base + (y0 + 0.12) * k), (x - 0.05 * k, base + (y0 + 0.2) * k)])
        else:
            s.rect("#6b4a2f", (x - 0.08 * k, base), (x + 0.08 * k, base + 0.75 * k))
            s.line("#6b4a2f", (x, base + 0.5 * k), (x + 0.25 * k, base + 0.85 * k), 0.06 * k)
            blobs = ((0.0, 1.35, 0.55), (-0.38, 1.05, 0.4), (0.4, 1.08, 0.42), (0.05, 1.0, 0.45))
            for (dx, dy, r) in blobs:
                s.circle("#3f8a47", (x + dx * k, base + dy * k - 0.04), r * k + 0.04)
            for (dx, dy, r) in blobs:
                s.circle("#53a04f", (x + dx * k, base + dy * k), r * k)
            s.circle("#6cba5e", (x - 0.12 * k, base + 1.5 * k), 0.22 * k)
    ground = [(x, base + 0.05 + _periodic(x, [(3, 0.06, 0.0), (7, 0.03, 1.0)])) for x in
              [-12 + i * 0.5 for i in range(49)]]
    s.poly("#4f9a3c", ground + [(12, -3), (-12, -3)])
    s.poly("#68b24f", clamp_x(band(ground, 0.08)))
    return s


def make_flag():
    s = Shape("flag", "chequered finish flag, pole base at (0,0), 2.5 tall")
    s.poly(INK, [(-0.2, 0.0), (0.2, 0.0), (0.14, 0.1), (-0.14, 0.1)])
    s.poly(FRAME, [(-0.16, 0.015), (0.16, 0.015), (0.11, 0.085), (-0.11, 0.085)])
    cols, rows = 6, 4
    w, h = 0.16, 0.15
    top = 2.42

    def pt(i, j):
        x = 0.04 + i * w
        return (x, top - j * h + 0.06 * math.sin(i * 1.1) - 0.03 * i * 0.15)

    cloth = [pt(i, 0) for i in range(cols + 1)] + [pt(i, rows) for i in range(cols, -1, -1)]
    s.poly(INK, offset(cloth, 0.02))
    s.poly(WHITE, cloth)
    for i in range(cols):
        for j in range(rows):
            if (i + j) % 2 == 0:
                s.poly(PLATE_INK, [pt(i, j), pt(i + 1, j), pt(i + 1, j + 1), pt(i, j + 1)])
    for i in range(cols):
        if math.cos(i * 1.1 + 0.55) < 0:  # falling part of the wave reads as shade
            s.poly("#00000030", [pt(i, 0), pt(i + 1, 0), pt(i + 1, rows), pt(i, rows)])
    s.tube("#d7dbe2", [(0.0, 0.08), (0.0, 2.47)], 0.05)
    s.line("#ffffff", (-0.008, 0.1), (-0.008, 2.45), 0.012)
    s.circle(GOLD_D, (0.0, 2.5), 0.065)
    s.circle(GOLD, (0.0, 2.5), 0.05)
    s.circle("#ffe9a8", (-0.015, 2.515), 0.018)
    return s


def make_star():
    s = Shape("pickup_star", "golden star coin, 0.6 across")
    s.circle("#8a5200", (0, 0), 0.305)
    s.circle("#f5b42a", (0, 0), 0.285)
    s.circle("#e29a16", (0, 0), 0.235)
    s.circle("#ffc93f", (0, 0), 0.215)
    st = star((0, -0.005), 0.17, 0.072)
    s.poly("#a86500", offset(st, 0.018))
    s.poly("#fff0a0", st)
    s.poly("#ffd451", [(0, -0.005)] + [star((0, -0.005), 0.17, 0.072)[k] for k in (5, 6, 7)])
    s.poly("#ffffff90", arc((0, 0), 0.265, 100, 170, 8) + arc((-0.02, -0.01), 0.22, 170, 100, 8))
    return s


# ---------------------------------------------------------------- menu and panel icons
def _arc_band(c, r, w, a0, a1, n=12, caps=True):
    """A stroke of width w along a circular arc from a0 to a1 (degrees), as one polygon."""
    sign = 1 if a1 > a0 else -1
    ro, ri = r + w / 2, r - w / 2
    pts = arc(c, ro, a0, a1, n)
    if caps:
        pts += arc(add(c, rot((r, 0.0), a1)), w / 2, a1, a1 + sign * 180, 6)[1:-1]
    pts += arc(c, ri, a1, a0, n)
    if caps:
        pts += arc(add(c, rot((r, 0.0), a0)), w / 2, a0 + 180, a0 + 180 + sign * 180, 6)[1:-1]
    return pts


def _cross(c, L, h, rr=0.03):
    """An X of two bars (half-length L, half-width h) as one polygon, so its shadow never doubles."""
    pts = [(h, h), (L, h), (L, -h), (h, -h), (h, -L), (-h, -L), (-h, -h), (-L, -h), (-L, h), (-h, h),
           (-h, L), (h, L)]
    pts = rounded(pts, [0.0, rr, rr] * 4, 2)
    return [add(c, rot(p, 45)) for p in pts]


def _speaker(dx):
    body = [(-0.34, 0.11), (-0.2, 0.11), (-0.03, 0.28), (-0.03, -0.28), (-0.2, -0.11), (-0.34, -0.11)]
    return [(x + dx, y) for (x, y) in rounded(body, [0.03, 0.01, 0.04, 0.04, 0.01, 0.03], 2)]


def make_menu_icons():
    out = []
    s = Shape("icon_play", "play: right-pointing triangle, fits -0.5..0.5")
    tri = rounded([(-0.22, 0.33), (0.36, 0.0), (-0.22, -0.33)], 0.07, 4)
    _icon_shadowed(s, [tri])
    out.append(s)

    s = Shape("icon_replay", "play again: anticlockwise circular arrow, fits -0.5..0.5")
    r, w, a0, a1 = 0.235, 0.1, 150.0, 440.0   # the gap at the top left holds the arrow head
    ring = arc((0, 0), r + w / 2, a0, a1, 24)
    base = rot((r, 0.0), a1)
    radial = norm(base)
    ahead = (-radial[1], radial[0])   # anticlockwise
    head = [add(base, mul(radial, 0.125)), add(base, mul(ahead, 0.17)), sub(base, mul(radial, 0.125))]
    ring += head
    ring += arc((0, 0), r - w / 2, a1, a0, 24)
    ring += arc(rot((r, 0.0), a0), w / 2, a0 + 180, a0 + 360, 6)[1:-1]
    _icon_shadowed(s, [ring])
    out.append(s)

    s = Shape("icon_home", "home: house with a chimney and a door, fits -0.5..0.5")
    slope = 0.35 / 0.38
    house = [(-0.24, -0.31), (-0.24, 0.033), (-0.33, -0.05), (-0.38, 0.0), (0.0, 0.35),
             (0.13, 0.35 - 0.13 * slope), (0.13, 0.31), (0.22, 0.31), (0.22, 0.35 - 0.22 * slope),
             (0.38, 0.0), (0.33, -0.05), (0.24, 0.033), (0.24, -0.31), (0.07, -0.31), (0.07, -0.1),
             (-0.07, -0.1), (-0.07, -0.31)]
    house = rounded(house, [0.02, 0.0, 0.02, 0.02, 0.05, 0.0, 0.015, 0.015, 0.0, 0.02, 0.02, 0.0, 0.02,
                            0.0, 0.025, 0.025, 0.0], 2)
    _icon_shadowed(s, [house])
    out.append(s)

    s = Shape("icon_next", "next level: double chevron, fits -0.5..0.5")
    chevrons = []
    for xt in (-0.02, 0.29):
        c = [(xt - 0.3, 0.31), (xt - 0.13, 0.31), (xt + 0.04, 0.0), (xt - 0.13, -0.31), (xt - 0.3, -0.31),
             (xt - 0.13, 0.0)]
        chevrons.append(rounded(c, [0.03, 0.03, 0.04, 0.03, 0.03, 0.01], 2))
    _icon_shadowed(s, chevrons)
    out.append(s)

    s = Shape("icon_trophy", "leaderboard: cup with handles on a stand, fits -0.5..0.5")
    right = [(0.05 + 0.18 * math.cos(math.radians(t)), 0.31 - 0.37 * math.sin(math.radians(t)))
             for t in range(0, 91, 10)]
    cup = right + [(0.045, -0.16), (0.13, -0.2), (0.16, -0.31)]
    cup = cup + [(-x, y) for (x, y) in reversed(cup)]
    cup = rounded(cup, [0.015] + [0.0] * 9 + [0.02, 0.03, 0.02] * 2 + [0.0] * 9 + [0.015], 2)
    handles = [_arc_band((k * 0.215, 0.15), 0.085, 0.055, (-115.0 if k > 0 else 295.0),
                         (105.0 if k > 0 else 75.0), 10) for k in (1, -1)]
    _icon_shadowed(s, [cup] + handles)
    out.append(s)

    s = Shape("icon_send", "send score: paper plane heading up and right, fits -0.5..0.5")
    plane = [(-0.35, 0.3), (0.37, 0.0), (-0.35, -0.3), (-0.35, -0.06), (0.14, 0.0), (-0.35, 0.06)]
    plane = rounded(plane, [0.03, 0.04, 0.03, 0.02, 0.0, 0.02], 2)
    plane = [rot(mul(p, 0.92), 28) for p in plane]
    mid = ((min(p[0] for p in plane) + max(p[0] for p in plane)) / 2,
           (min(p[1] for p in plane) + max(p[1] for p in plane)) / 2)
    _icon_shadowed(s, [[sub(p, mid) for p in plane]])
    out.append(s)

    s = Shape("icon_close", "close: X, fits -0.5..0.5")
    _icon_shadowed(s, [_cross((0, 0), 0.37, 0.075, 0.04)])
    out.append(s)

    s = Shape("icon_sound_on", "sound on: speaker with two waves, fits -0.5..0.5")
    waves = [_arc_band((0.0, 0.0), r, 0.065, -48.0, 48.0, 10) for r in (0.13, 0.26)]
    _icon_shadowed(s, [_speaker(0.05)] + waves)
    out.append(s)

    s = Shape("icon_sound_off", "sound off: speaker with an X, fits -0.5..0.5")
    _icon_shadowed(s, [_speaker(0.02), _cross((0.19, 0.0), 0.15, 0.05, 0.025)])
    out.append(s)

    s = Shape("icon_language", "language: globe with a meridian and latitudes, fits -0.5..0.5")
    R, w = 0.31, 0.06
    parts = [arc((0, 0), R + w / 2, a, a + 180, 20) + arc((0, 0), R - w / 2, a + 180, a, 20) for a in (-90, 90)]
    for k in (1, -1):
        # half of the meridian ellipse; both ends meet inside the outline
        parts.append([(k * (0.13 + w / 2) * math.cos(math.radians(t)), R * math.sin(math.radians(t)))
                      for t in range(-90, 91, 10)] +
                     [(k * (0.13 - w / 2) * math.cos(math.radians(t)), (R - 0.02) * math.sin(math.radians(t)))
                      for t in range(80, -81, -10)])
    for y in (-0.14, 0.0, 0.14):
        half = math.sqrt(R * R - y * y)
        parts.append([(-half, y - w / 2), (half, y - w / 2), (half, y + w / 2), (-half, y + w / 2)])
    _icon_shadowed(s, parts)
    out.append(s)

    s = Shape("icon_menu", "menu: three bars, fits -0.5..0.5")
    bars = [capsule((-0.27, y), (0.27, y), 0.06, n=6) for y in (0.21, 0.0, -0.21)]
    _icon_shadowed(s, bars)
    out.append(s)

    s = Shape("icon_lock", "locked: padlock with a keyhole, fits -0.5..0.5")
    c, r, w = (0.0, 0.1), 0.15, 0.07
    shackle = [(r + w / 2, 0.0)] + arc(c, r + w / 2, 0, 180, 14) + [(-r - w / 2, 0.0), (-r + w / 2, 0.0)] + \
        arc(c, r - w / 2, 180, 0, 14) + [(r - w / 2, 0.0)]
    body = rounded([(-0.27, -0.33), (0.27, -0.33), (0.27, 0.04), (-0.27, 0.04)], 0.06, 3)
    _icon_shadowed(s, [shackle, body])
    s.note("keyhole, one shape so it darkens evenly: the button colour shows through")
    a = math.degrees(math.acos(0.025 / 0.055))
    s.poly("#00000059", arc((0.0, -0.1), 0.055, -a, 180 + a, 16) + [(-0.04, -0.24), (0.04, -0.24)])
    out.append(s)
    for s in out:
        s.expect(-0.5, -0.5, 0.5, 0.5)
    return out


# ---------------------------------------------------------------- hazards, pickups, panels
def _tri_inset(tri, d):
    """A triangle shrunk by d on every side (scaled about its incentre)."""
    a, b, c = tri
    la, lb, lc = length(sub(b, c)), length(sub(c, a)), length(sub(a, b))
    per = la + lb + lc
    inc = ((la * a[0] + lb * b[0] + lc * c[0]) / per, (la * a[1] + lb * b[1] + lc * c[1]) / per)
    r = abs(signed_area(tri)) * 2 / per
    k = (r - d) / r
    return [add(inc, mul(sub(p, inc), k)) for p in tri]


def make_spikes():
    s = Shape("spikes", "row of steel spikes, 2.0 wide x 0.5 tall, base plate on y=0 from x=-1..1")
    n, plate = 7, 0.1
    w = 2.0 / n
    s.note("spikes: dark edge, lit left face, shaded right face, a glint up the left edge")
    for i in range(n):
        x0 = -1.0 + i * w
        xc = x0 + w / 2
        outer = [(x0, plate - 0.01), (x0 + w, plate - 0.01), (xc, 0.5)]
        s.poly("#30333b", outer)
        a, b, tip = _tri_inset(outer, 0.018)
        mid = (xc, a[1])
        s.poly("#b4bcc8", [a, mid, tip])
        s.poly("#7d8694", [mid, b, tip])
        s.poly("#e9eef5", [lerp(a, tip, 0.12), lerp(a, tip, 0.88), lerp(lerp(a, mid, 0.35), tip, 0.3)])
    s.note("base plate with bolts")
    s.rect("#25272d", (-1.0, 0.0), (1.0, plate))
    s.rect("#474b55", (-1.0, plate - 0.028), (1.0, plate - 0.012))
    for i in range(n + 1):
        x = -1.0 + 0.06 + i * (2.0 - 0.12) / n
        s.circle("#5c616c", (x, 0.04), 0.016)
    return s.expect(-1.0, 0.0, 1.0, 0.5)


def make_sign_danger():
    s = Shape("sign_danger", "warning sign on a post, post base at (0,0), 1.2 tall")
    s.note("post and foot")
    s.outlined("#9aa2ad", [(-0.035, 0.04), (0.035, 0.04), (0.035, 0.9), (-0.035, 0.9)], 0.016)
    s.line("#d5dae1", (-0.014, 0.06), (-0.014, 0.66), 0.014)
    s.poly(INK, rounded([(-0.12, 0.0), (0.12, 0.0), (0.09, 0.06), (-0.09, 0.06)], 0.015, 2))
    s.note("the sign: yellow triangle in a dark border, with an exclamation mark")
    side, top = 0.64, 1.225   # the rounded apex lands at 1.2
    hgt = side * math.sqrt(3) / 2
    tri = [(0.0, top), (-side / 2, top - hgt), (side / 2, top - hgt)]
    s.poly(INK, rounded(tri, 0.06, 4))
    inner = _tri_inset(tri, 0.045)
    s.poly("#f6c21c", rounded(inner, 0.035, 4))
    s.poly("#ffdf5e", [lerp(inner[0], inner[1], 0.12), lerp(inner[0], inner[1], 0.7),
                       lerp(lerp(inner[0], inner[1], 0.7), inner[2], 0.12)])
    cx = 0.0
    yb = top - hgt
    s.poly(INK, rounded([(cx - 0.033, yb + 0.39), (cx + 0.033, yb + 0.39), (cx + 0.02, yb + 0.17),
                         (cx - 0.02, yb + 0.17)], 0.012, 2))
    s.circle(INK, (cx, yb + 0.11), 0.032)
    return s.expect(-0.5, 0.0, 0.5, 1.2)


def make_glow():
    s = Shape("pickup_glow", "soft yellow glow, radius 0.55, drawn behind pickup_star")
    for r, col in ((0.55, "#ffe45c2e"), (0.43, "#ffe8703a"), (0.31, "#fff09048")):
        s.circle(col, (0, 0), r)
    return s.expect(-0.55, -0.55, 0.55, 0.55)


def make_ribbon():
    s = Shape("panel_ribbon", "gold title banner for the win panel, 4.0 wide x 0.8 tall, centred")
    W, y0, y1, d, fold, notch = 1.55, -0.22, 0.4, 0.18, 0.3, 0.2
    ty0, ty1 = y0 - d, y1 - d
    for k in (-1, 1):
        s.note("tail, folded back behind the band")
        tail = [(W - fold, ty1), (2.0, ty1), (2.0 - notch, (ty0 + ty1) / 2), (2.0, ty0), (W, ty0), (W - fold, y0)]
        s.poly("#b57a12", [(k * x, y) for (x, y) in tail])
        s.poly("#c98c1c", [(k * x, y) for (x, y) in [(W, ty1 - 0.05), (2.0 - 0.05 * notch / 0.31, ty1 - 0.05),
                                                    (2.0 - notch + 0.02, (ty0 + ty1) / 2 + 0.03),
                                                    (W, (ty0 + ty1) / 2 + 0.03)]])
        s.poly("#7d5208", [(k * x, y) for (x, y) in [(W - fold, y0), (W, y0), (W, ty0)]])
    s.note("front band: darker rim, gold face, a light stripe along the top")
    s.rect("#c2861a", (-W, y0), (W, y1))
    s.rect(GOLD, (-W + 0.03, y0 + 0.035), (W - 0.03, y1 - 0.035))
    s.rect("#f5c95a", (-W + 0.03, y1 - 0.13), (W - 0.03, y1 - 0.035))
    s.rect("#fbe08f", (-W + 0.03, y1 - 0.07), (W - 0.03, y1 - 0.045))
    s.rect("#d39520", (-W + 0.03, y0 + 0.035), (W - 0.03, y0 + 0.09))
    return s.expect(-2.0, -0.4, 2.0, 0.4)


def make_stars_three():
    s = Shape("stars_three", "three gold stars in an arc for the win panel, 3.0 wide x 1.0 tall, centred")
    # Raw layout first (middle star high and large, the outer two lower and tipped outward),
    # then one uniform scale and the side spacing are solved so it fills 3.0 x 1.0 exactly.
    ow = 0.05

    def stars(dx):
        return [((0.0, 0.1), 0.5, 0.0), ((-dx, -0.08), 0.43, 14.0), ((dx, -0.08), 0.43, -14.0)]

    def outline_of(c, R, tilt):
        return offset(star(c, R, R * 0.45, deg=90 + tilt), ow)

    def extent(dx):
        pts = [p for (c, R, t) in stars(dx) for p in outline_of(c, R, t)]
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        return min(xs), min(ys), max(xs), max(ys)

    x0, y0, x1, y1 = extent(1.0)
    k = 1.0 / (y1 - y0)
    dx = 1.0 + (3.0 / k - (x1 - x0)) / 2
    x0, y0, x1, y1 = extent(dx)
    mid = ((x0 + x1) / 2, (y0 + y1) / 2)

    def place(p):
        return mul(sub(p, mid), k)

    for (c, R, tilt) in stars(dx):
        pts = star(c, R, R * 0.45, deg=90 + tilt)
        s.poly("#a86500", [place(p) for p in outline_of(c, R, tilt)])
        s.poly("#f2a91c", [place(p) for p in pts])
        # each arm's left half catches the light: a bevelled look
        for j in range(5):
            tip, inner_l = pts[2 * j], pts[2 * j - 1]
            s.poly("#ffd84d", [place(c), place(inner_l), place(tip)])
        s.poly("#fff3b0", [place(p) for p in [lerp(c, pts[0], 0.35), lerp(c, pts[0], 0.8),
                                               lerp(lerp(c, pts[-1], 0.7), pts[0], 0.3)]])
    return s.expect(-1.5, -0.5, 1.5, 0.5)


# ---------------------------------------------------------------- theme backdrops
# Every layer is one 24 m tile (x -12..12): ridge lines are periodic over the tile, and
# props stay clear of the edges, so copies laid side by side meet without a seam.
def _ridge(base, terms, step=0.5):
    return [(x, base + _periodic(x, terms)) for x in [-12 + i * step for i in range(int(24 / step) + 1)]]


def _above_far_floor(ridge, where):
    """A mid or near layer must reach up past the far layer's floor (y = -2), or sky shows between."""
    low = min(y for (_, y) in ridge)
    if low <= -2.0:
        raise ValueError(f"{where}: ridge dips to y {low:.2f}, below the far layer's floor at y = -2")
    return ridge


def _height(ridge, x):
    for (x0, y0), (x1, y1) in zip(ridge, ridge[1:]):
        if x0 <= x <= x1:
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0)
    return ridge[-1][1]


def _lee(crest, trough, n):
    return [(crest[0] + (trough[0] - crest[0]) * k / n,
             crest[1] + (trough[1] - crest[1]) * math.sin(k / n * math.pi / 2)) for k in range(n + 1)]


def _dunes(troughs, crests, n=8):
    """Dune line through troughs and crests (alternating, x increasing): long windward
    slopes that round over into a sharp crest, short steep lee faces falling to the right."""
    pts = [troughs[0]]
    for i, c in enumerate(crests):
        t0, t1 = troughs[i], troughs[i + 1]
        for k in range(1, n + 1):
            u = k / n
            pts.append((t0[0] + (c[0] - t0[0]) * u, t0[1] + (c[1] - t0[1]) * math.sin(u * math.pi / 2) ** 1.6))
        pts += _lee(c, t1, n // 2)[1:]
    return pts


def _lee_shade(crest, trough, depth):
    """The slip face below a dune crest: the lee slope, then a bowed line back up to the crest."""
    # the lee line moved left: it falls all the way, so the copy stays below it
    back = []
    for k in range(1, 6):
        u = 1 - k / 6
        p = _lee(crest, trough, 6)[6 - k]
        back.append((p[0] - depth * math.sin(u * math.pi) * (1 - 0.4 * u), p[1]))
    return _lee(crest, trough, 6) + back


def make_desert_dunes():
    s = Shape("bg_desert_dunes", "distant sand dunes, x -12..12 (tiles), y -2..3")
    layers = (
        ("#f3dcb3", "#e6c594", 0.6,
         [(-12, 0.9), (-8.1, 0.7), (-3.9, 1.0), (0.6, 0.6), (4.4, 0.95), (8.3, 0.7), (12, 0.9)],
         [(-9.4, 2.2), (-5.0, 2.6), (-0.6, 2.05), (3.5, 2.75), (7.3, 2.3), (10.9, 1.8)]),
        ("#ecca97", "#d9ad72", 0.8, [(-12, -0.6), (-7.0, -0.8), (-2.3, -0.4), (2.6, -0.75), (7.4, -0.5), (12, -0.6)],
         [(-8.6, 1.05), (-3.6, 1.5), (1.3, 0.9), (6.0, 1.35), (10.6, 0.65)]),
    )
    for body, shade, depth, troughs, crests in layers:
        line = _dunes(troughs, crests)
        s.poly(body, line + [(12, -2), (-12, -2)])
        for i, c in enumerate(crests):
            s.poly(shade, _lee_shade(c, troughs[i + 1], depth))
        s.poly("#fbe9c8", clamp_x(band(line, 0.05)))
    s.note("a haze of drifting sand low down")
    s.poly("#f3d7a640", _ridge(-1.35, [(2, 0.12, 0.5), (5, 0.06, 2.0)]) + [(12, -2), (-12, -2)])
    return s.expect(-12, -2, 12, 3)


def _mesa(s, x0, x1, top, base, step=None):
    """A flat-topped butte: sheer sides, a shaded right face, darker strata across it.
    step=(side, width, height) adds a lower shoulder on the left (-1) or right (+1)."""
    lean = 0.18 * (top - base)

    def left(y):
        return x0 - lean * (top - y) / (top - base)

    def right(y):
        return x1 + lean * (top - y) / (top - base)

    body = [(left(base), base), (right(base), base), (x1, top), (x0, top)]
    shade_floor = base
    if step:
        side, w, h = step
        if side < 0:
            body = [(x0 - w - lean * 0.6, base), (right(base), base), (x1, top), (x0, top), (left(h), h), (x0 - w, h)]
        else:
            body = [(left(base), base), (x1 + w + lean * 0.6, base), (x1 + w, h), (right(h), h), (x1, top), (x0, top)]
            shade_floor = h
    s.poly("#c9744b", body)
    wide = x1 - x0
    inner_top, inner_base = x1 - 0.28 * wide, x1 - 0.1 * wide
    inner = inner_top + (inner_base - inner_top) * (top - shade_floor) / (top - base)
    s.poly("#ab5a3b", [(inner_top, top), (x1, top), (right(shade_floor), shade_floor), (inner, shade_floor)])
    if step and step[0] > 0:
        w, h = step[1], step[2]
        s.poly("#ab5a3b", [(x1 + w - 0.3, h), (x1 + w, h), (x1 + w + lean * 0.6, base), (x1 + w - 0.12, base)])
    for frac, hgt in ((0.3, 0.09), (0.62, 0.07)):
        ya = top - (top - base) * frac
        yb = ya - hgt
        s.poly("#00000022", [(left(yb), yb), (right(yb), yb), (right(ya), ya), (left(ya), ya)])
    s.poly("#e39565", [(x0, top), (x1, top), (x1 - 0.04, top - 0.07), (x0 + 0.02, top - 0.07)])


def make_desert_mesas():
    s = Shape("bg_desert_mesas", "red rock mesas over a sandy plain, x -12..12 (tiles), y -3..0.5")
    for (x0, x1, top, step) in ((-10.6, -8.3, -0.1, (1, 0.8, -1.1)), (-6.2, -5.3, 0.35, None),
                                (-3.4, -0.6, -0.45, (-1, 0.9, -1.3)), (1.6, 2.5, 0.1, None),
                                (4.2, 7.4, 0.3, (1, 1.0, -0.9)), (9.2, 10.2, -0.6, None)):
        _mesa(s, x0, x1, top, -2.2, step)
    plain = _above_far_floor(_ridge(-1.55, [(2, 0.18, 0.9), (3, 0.12, 2.4), (6, 0.05, 0.3)]), s.name)
    s.poly("#e3b57c", plain + [(12, -3), (-12, -3)])
    s.poly("#eec692", clamp_x(band(plain, 0.07)))
    s.poly("#d7a46b", [(x, y - 0.55) for (x, y) in _ridge(-1.55, [(3, 0.1, 1.2), (5, 0.06, 0.2)])] +
           [(12, -3), (-12, -3)])
    return s.expect(-12, -3, 12, 0.5)


def _saguaro(s, x, base, k, arms):
    """Trunk and arms as round-jointed strokes; every outline goes down before any green."""
    w = 0.2 * k
    strokes = [([(x, base), (x, base + 1.55 * k)], w)]
    for (side, y, reach, rise) in arms:
        ax = x + side * reach * k
        strokes.append(([(x, base + y * k), (ax, base + y * k), (ax, base + (y + rise) * k)], 0.8 * w))
    for col, grow in (("#2f6a3a", 0.05), ("#4f9a4c", 0.0)):
        for path, ww in strokes:
            for a, b in zip(path, path[1:]):
                s.line(col, a, b, ww + grow)
            for p in path[1:]:
                s.circle(col, p, (ww + grow) / 2)
    s.line("#74b865", (x - w * 0.22, base + 0.1 * k), (x - w * 0.22, base + 1.5 * k), w * 0.16)


def make_desert_cacti():
    s = Shape("bg_desert_cacti", "saguaros, barrel cacti and rocks on sand, x -12..12 (tiles), y -3..0")
    base = -2.4
    ground = _ridge(base + 0.05, [(3, 0.06, 0.4), (7, 0.03, 1.3)])
    s.note("rocks behind the cacti")
    for (x, r) in ((-10.2, 0.28), (-5.6, 0.22), (-1.9, 0.34), (3.2, 0.25), (7.9, 0.3), (10.6, 0.2)):
        y = _height(ground, x)
        rock = [(x - 1.6 * r, y - 0.05), (x + 1.5 * r, y - 0.05), (x + 1.1 * r, y + 0.7 * r),
                (x + 0.2 * r, y + 1.05 * r), (x - 0.9 * r, y + 0.8 * r)]
        s.poly("#a77a52", rounded(rock, 0.4 * r, 2))
        s.poly("#c49468", rounded([(x - 1.3 * r, y + 0.1 * r), (x - 0.85 * r, y + 0.72 * r),
                                   (x + 0.15 * r, y + 0.95 * r), (x - 0.2 * r, y + 0.3 * r)], 0.15 * r, 2))
    s.note("saguaros: arms as (side, height, reach, rise)")
    for (x, k, arms) in ((-9.0, 1.0, ((-1, 0.6, 0.32, 0.5), (1, 0.85, 0.3, 0.45))),
                         (-4.3, 1.15, ((1, 0.55, 0.35, 0.6),)),
                         (-0.6, 0.85, ((-1, 0.7, 0.3, 0.4), (1, 0.5, 0.34, 0.55))),
                         (4.6, 1.2, ((-1, 0.5, 0.34, 0.6), (1, 0.8, 0.3, 0.42))),
                         (9.3, 0.95, ((1, 0.65, 0.32, 0.5),))):
        _saguaro(s, x, _height(ground, x) - 0.05, k, arms)
    s.note("barrel cacti and dry shrubs")
    for (x, r) in ((-7.2, 0.2), (-2.6, 0.16), (1.8, 0.22), (6.9, 0.18), (11.1, 0.15)):
        y = _height(ground, x) - 0.02
        body = [(x + r * math.cos(math.radians(t)), y + 1.2 * r * (1 + math.sin(math.radians(t))))
                for t in range(-90, 270, 30)]
        s.poly("#2f6a3a", offset(body, 0.03))
        s.poly("#5aa352", body)
        s.line("#3d7d40", (x, y + 0.1 * r), (x, y + 2.25 * r), 0.025)
        s.circle("#ff7fa8", (x, y + 2.4 * r), 0.06)
    for x in (-11.0, -6.2, -3.5, 0.9, 2.8, 6.0, 8.4, 10.2):
        y = _height(ground, x)
        for a in (-50, -20, 10, 40):
            s.line("#9c7a4a", (x, y), add((x, y), rot((0.0, 0.32), a)), 0.025)
    s.poly("#e0b172", ground + [(12, -3), (-12, -3)])
    s.poly("#ecc58c", clamp_x(band(ground, 0.08)))
    return s.expect(-12, -3, 12, 0)


def _range(s, ridge, body, shade, snow_line, snow, snow_shade, bottom=-2.0, reach=(0.42, 0.38)):
    s.poly(body, ridge + [(12, bottom), (-12, bottom)])
    for i in range(1, len(ridge) - 1):
        a, p, b = ridge[i - 1], ridge[i], ridge[i + 1]
        if p[1] > a[1] and p[1] > b[1]:
            s.poly(shade, [p, b, (b[0] - 0.2, bottom), (p[0] + 0.15 * (b[0] - p[0]), bottom)])
            if p[1] > snow_line:
                l, r = lerp(p, a, reach[0]), lerp(p, b, reach[1])
                cap = [p, r]
                amp = min(0.14, 0.3 * min(p[1] - l[1], p[1] - r[1]))   # shallow caps get a gentler edge
                for k in range(1, 5):
                    q = lerp(r, l, k / 5.0)
                    cap.append((q[0], q[1] + (amp if k % 2 else -0.45 * amp)))
                cap.append(l)
                s.poly(snow, cap)
                s.poly(snow_shade, [p, r, lerp(r, l, 0.2), (p[0] + 0.04, p[1] - 0.25)])


def make_snow_peaks():
    s = Shape("bg_snow_peaks", "snowy mountain range, x -12..12 (tiles), y -2..3")
    _range(s, [(-12, 1.5), (-10.8, 2.1), (-10.0, 1.7), (-8.3, 2.95), (-6.6, 1.6), (-5.4, 2.2), (-4.5, 1.9),
               (-2.6, 2.85), (-0.8, 1.5), (0.9, 2.5), (2.0, 2.1), (4.1, 2.98), (6.2, 1.5), (7.6, 2.4),
               (8.6, 1.9), (10.3, 2.7), (12, 1.5)],
           "#c7d6e8", "#b0c2d9", 1.9, "#f6f9fd", "#dce6f2", reach=(0.5, 0.45))
    _range(s, [(-12, 0.4), (-10.4, 1.6), (-8.9, 0.6), (-7.0, 1.95), (-5.0, 0.3), (-3.6, 1.2), (-2.5, 0.8),
               (-0.6, 2.1), (1.5, 0.35), (3.0, 1.45), (4.2, 0.9), (6.3, 2.05), (8.4, 0.45), (9.8, 1.3),
               (12, 0.4)],
           "#9db2cc", "#889eba", 1.1, "#eef3fa", "#cfdbea", reach=(0.45, 0.4))
    return s.expect(-12, -2, 12, 3)


def make_snow_hills():
    s = Shape("bg_snow_hills", "snow-covered rolling hills with far pines, x -12..12 (tiles), y -3..0.5")
    far = _above_far_floor(_ridge(-0.4, [(2, 0.4, 1.1), (3, 0.25, 0.2), (5, 0.1, 2.2)]), s.name)
    near = _ridge(-1.6, [(1, 0.3, 0.4), (3, 0.38, 2.6), (4, 0.14, 1.0)])
    s.poly("#dfe9f4", far + [(12, -3), (-12, -3)])
    s.poly("#cfdcec", [(x, y - 0.28) for (x, y) in far] + [(12, -3), (-12, -3)])
    s.note("a line of small pines along the far hill")
    for x in (-10.7, -10.3, -7.9, -7.6, -7.2, -3.9, -3.5, 0.2, 0.6, 3.8, 4.1, 4.5, 8.2, 8.6, 10.9):
        y = _height(far, x) - 0.3
        h = 0.42 + 0.1 * math.sin(x * 3.1)
        s.poly("#8aa3bd", [(x - 0.13, y), (x + 0.13, y), (x, y + h)])
    s.poly("#f2f6fb", near + [(12, -3), (-12, -3)])
    s.poly("#dbe6f2", [(x, y - 0.3) for (x, y) in _ridge(-1.6, [(1, 0.3, 0.4), (3, 0.38, 2.6), (4, 0.14, 1.0)])]
           + [(12, -3), (-12, -3)])
    s.poly("#ffffff", clamp_x(band(near, 0.07)))
    return s.expect(-12, -3, 12, 0.5)


def make_snow_pines():
    s = Shape("bg_snow_pines", "snow-laden pines on a snowbank, x -12..12 (tiles), y -3..0")
    base = -2.4
    ground = _ridge(base + 0.06, [(3, 0.07, 0.6), (7, 0.03, 2.0)])
    for (x, k) in ((-10.8, 1.0), (-9.7, 0.75), (-7.6, 1.2), (-6.5, 0.85), (-4.4, 1.05), (-2.4, 0.9),
                   (-1.4, 1.2), (0.9, 0.8), (2.5, 1.15), (3.6, 0.9), (5.7, 1.05), (7.6, 1.2), (8.7, 0.8),
                   (10.6, 1.0)):
        k *= 0.86   # keeps the tallest crown under y = 0
        y = _height(ground, x) - 0.05
        s.rect("#5e4330", (x - 0.07 * k, y), (x + 0.07 * k, y + 0.45 * k))
        for (w, y0, y1) in ((0.62, 0.3, 1.3), (0.5, 0.8, 1.75), (0.36, 1.25, 2.1)):
            pts = [(x - w * k, y + y0 * k), (x + w * k, y + y0 * k), (x, y + y1 * k)]
            s.poly("#1f4a3c", offset(pts, 0.035))
            s.poly("#2f6650", pts)
            # snow lies on each tier down into the part the tier above leaves showing
            t = 0.5 if y1 == 2.1 else 0.74
            l, r = lerp(pts[2], pts[0], t), lerp(pts[2], pts[1], t)
            cap = [pts[2], l]
            for j in range(1, 4):
                q = lerp(l, r, j / 4.0)
                cap.append((q[0], q[1] + (-0.07 if j % 2 else 0.02) * k))
            cap.append(r)
            s.poly("#f4f8fc", cap)
    s.note("snowbank")
    s.poly("#e6eef7", ground + [(12, -3), (-12, -3)])
    s.poly("#ffffff", clamp_x(band(ground, 0.08)))
    for (x, r) in ((-8.6, 0.35), (-3.3, 0.28), (1.7, 0.4), (6.6, 0.3), (11.0, 0.25)):
        y = _height(ground, x)
        s.poly("#ffffff", [(x + 1.6 * r * math.cos(math.radians(t)), y - 0.06 + 0.55 * r * math.sin(math.radians(t)))
                           for t in range(0, 181, 20)])
    s.poly("#d7e3ef", _ridge(base - 0.35, [(4, 0.05, 1.0)]) + [(12, -3), (-12, -3)])
    return s.expect(-12, -3, 12, 0)


def _crescent(c, R, cut, Rc, n=16):
    """The lit part of a disc of radius R with a disc of radius Rc at c+cut taken away."""
    d = length(cut)
    ang = math.degrees(math.atan2(cut[1], cut[0]))
    # where the two circles cross, seen from each centre
    a = math.degrees(math.acos((R * R + d * d - Rc * Rc) / (2 * R * d)))
    b = math.degrees(math.acos((Rc * Rc + d * d - R * R) / (2 * Rc * d)))
    outer = arc(c, R, ang + a, ang + 360 - a, n)
    inner = arc(add(c, cut), Rc, ang + 180 + b, ang + 180 - b, n)[1:-1]
    return outer + inner


def make_night_stars():
    s = Shape("bg_night_stars", "night sky: stars and a crescent moon, x -12..12 (tiles), y 1..4")
    import random
    rnd = random.Random(7)
    moon = (3.2, 3.05)
    s.note("stars, kept off the moon")
    placed = 0
    while placed < 70:
        x, y = rnd.uniform(-11.9, 11.9), rnd.uniform(1.08, 3.92)
        if length(sub((x, y), moon)) < 1.1:
            continue
        r = rnd.choice((0.018, 0.022, 0.028, 0.035))
        a = rnd.choice(("70", "a0", "d0", "ff"))
        s.circle("#fff8e0" + a, (x, y), r)
        placed += 1
    for (x, y, r) in ((-9.5, 3.4, 0.13), (-5.2, 2.2, 0.1), (-1.1, 3.6, 0.14), (6.8, 2.5, 0.11), (9.9, 3.5, 0.12)):
        s.circle("#fff8e030", (x, y), r * 0.8)
        s.poly("#fffbea", [(x, y + r), (x + 0.22 * r, y + 0.22 * r), (x + r, y), (x + 0.22 * r, y - 0.22 * r),
                           (x, y - r), (x - 0.22 * r, y - 0.22 * r), (x - r, y), (x - 0.22 * r, y + 0.22 * r)])
    s.note("moon with its glow")
    for r, col in ((0.92, "#fff2c80c"), (0.8, "#fff2c80f"), (0.69, "#fff2c812"), (0.59, "#fff2c818"),
                   (0.51, "#fff2c81e")):
        s.circle(col, moon, r)
    s.poly("#fff1c4", _crescent(moon, 0.46, (0.2, 0.12), 0.4))
    for (dx, dy, r) in ((-0.3, -0.12, 0.05), (-0.3, 0.17, 0.035), (-0.08, -0.33, 0.04)):
        s.circle("#e9d393", (moon[0] + dx, moon[1] + dy), r)
    return s.expect(-12, 1, 12, 4)


def _skyline(x_start, x_end, rnd, hmin, hmax, wmin, wmax, base):
    """Stepped roof line of a row of buildings, plus where each building stands."""
    pts, blocks = [], []
    x = x_start
    h0 = None
    while x < x_end - 0.01:
        w = rnd.uniform(wmin, wmax)
        if x + w > x_end - wmin:
            w = x_end - x
        h = rnd.uniform(hmin, hmax) if h0 is not None else hmin + 0.35 * (hmax - hmin)
        if h0 is None:
            h0 = h
        if x + w >= x_end - 1e-6:
            h = h0        # the last building is the first one's other half across the seam
        pts += [(x, base + h), (x + w, base + h)]
        blocks.append((x, x + w, base + h))
        x += w
    return pts, blocks


def make_night_city():
    s = Shape("bg_night_city", "far city skyline at night, x -12..12 (tiles), y -2..3")
    import random
    rnd = random.Random(11)
    for (col, hmin, hmax, wmin, wmax, base, lit) in (("#2b3563", 0.9, 2.0, 0.6, 1.3, 0.0, "#f7d77a55"),
                                                      ("#1d2548", 0.6, 2.3, 0.5, 1.2, -1.0, "#ffd87a99")):
        roof, blocks = _skyline(-12.0, 12.0, rnd, hmin, hmax, wmin, wmax, base)
        s.poly(col, roof + [(12, -2), (-12, -2)])
        for (x0, x1, top) in blocks:
            w = x1 - x0
            if w > 0.75 and rnd.random() < 0.5 and -11.6 < x0 and x1 < 11.6:
                # a stepped crown or a spire on some of the wider towers
                if rnd.random() < 0.5:
                    s.rect(col, (x0 + 0.2 * w, top - 0.01), (x1 - 0.2 * w, top + 0.3))
                    s.line(col, ((x0 + x1) / 2, top + 0.29), ((x0 + x1) / 2, min(2.95, top + 0.8)), 0.04)
                    s.circle("#ff5a4a", ((x0 + x1) / 2, min(2.95, top + 0.8) - 0.03), 0.04)
                else:
                    s.poly(col, [(x0 + 0.15 * w, top - 0.01), (x1 - 0.15 * w, top - 0.01),
                                 ((x0 + x1) / 2, min(2.95, top + 0.6))])
            if -11.8 < x0 and x1 < 11.8:
                # a few lit windows, on the building's own grid of floors and bays
                bays = max(1, int((w - 0.2) / 0.22))
                floors = max(1, int((top - max(base - 0.9, -1.9) - 0.25) / 0.28))
                x_first = (x0 + x1) / 2 - (bays - 1) * 0.11 - 0.05
                for j in range(rnd.randint(1, 3)):
                    wx = x_first + 0.22 * rnd.randrange(bays)
                    wy = top - 0.35 - 0.28 * rnd.randrange(floors)
                    s.rect(lit, (wx, wy), (wx + 0.1, wy + 0.14))
    return s.expect(-12, -2, 12, 3)


def make_night_hills():
    s = Shape("bg_night_hills", "dark hills with lit cottages, x -12..12 (tiles), y -3..0")
    back = _above_far_floor(_ridge(-1.3, [(2, 0.35, 0.7), (3, 0.2, 2.1), (5, 0.08, 0.4)]), s.name)
    front = _ridge(-2.05, [(1, 0.2, 1.4), (3, 0.25, 0.1), (4, 0.1, 2.4)])
    s.poly("#1b2744", back + [(12, -3), (-12, -3)])
    s.poly("#2a3b61", clamp_x(band(back, 0.05)))
    s.note("cottages on the back hill: silhouette, then lit windows with a little glow")
    for (x, w, h, wins) in ((-9.6, 0.7, 0.42, 2), (-5.1, 0.55, 0.38, 1), (-1.2, 0.8, 0.42, 2), (3.7, 0.6, 0.38, 1),
                            (8.1, 0.75, 0.42, 2)):
        y = _height(back, x) - 0.12
        house = [(x - w / 2, y), (x + w / 2, y), (x + w / 2, y + h), (x + w / 2 + 0.08, y + h - 0.02),
                 (x, y + h + 0.3), (x - w / 2 - 0.08, y + h - 0.02), (x - w / 2, y + h)]
        s.poly("#0f1629", house)
        for j in range(wins):
            wx = x - w / 2 + (j + 1) * w / (wins + 1)
            s.circle("#ffd27a22", (wx, y + 0.26), 0.2)
            s.rect("#ffd27a", (wx - 0.07, y + 0.18), (wx + 0.07, y + 0.34))
            s.rect("#fff0b8", (wx - 0.07, y + 0.28), (wx + 0.07, y + 0.34))
    s.note("pines and the near hill")
    for x in (-11.2, -10.8, -7.4, -6.9, -3.3, 0.8, 1.3, 5.6, 6.0, 10.3):
        y = _height(front, x) - 0.05
        h = 0.8 + 0.15 * math.sin(x * 2.3)
        s.poly("#0c1223", [(x - 0.26, y), (x + 0.26, y), (x + 0.08, y + 0.45 * h), (x + 0.17, y + 0.45 * h),
                           (x, y + h), (x - 0.17, y + 0.45 * h), (x - 0.08, y + 0.45 * h)])
    s.poly("#121a30", front + [(12, -3), (-12, -3)])
    s.poly("#22304f", clamp_x(band(front, 0.05)))
    return s.expect(-12, -3, 12, 0)


def all_shapes():
    return [make_bike(), make_wheel(), make_head(), make_body(), make_arm(), make_leg_upper(),
            make_leg_lower(), make_smoke(), *make_icons(), make_clouds(), make_mountains(), make_hills(),
            make_trees(), make_flag(), make_star(), *make_menu_icons(), make_spikes(), make_sign_danger(),
            make_glow(), make_ribbon(), make_stars_three(), make_desert_dunes(), make_desert_mesas(),
            make_desert_cacti(), make_snow_peaks(), make_snow_hills(), make_snow_pines(), make_night_stars(),
            make_night_city(), make_night_hills()]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out_dir", nargs="?", default=OUT_DIR,
                        help="where the .shape files go (default: assets/sprites next to tools/)")
    out_dir = parser.parse_args().out_dir
    os.makedirs(out_dir, exist_ok=True)
    for s in all_shapes():
        path, n = s.write(out_dir)
        b = s.bounds()
        print(f"{os.path.relpath(path)}: {n} primitives, x {b[0]:.2f}..{b[2]:.2f}, y {b[1]:.2f}..{b[3]:.2f}")


if __name__ == "__main__":
    main()
