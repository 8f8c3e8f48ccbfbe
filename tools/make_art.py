#!/usr/bin/env python3
"""Writes the Ride's vector sprites to assets/sprites/*.shape.

Every sprite is built here from a few geometry helpers, so the art can be
tuned and regenerated instead of hand-edited. Units are metres, y up, origin
at the body's pivot; the bike faces +x. RIG below is the rider's rest pose on
the bike (also used by tools/preview_art.py), so the physics rig and the art
agree on where the joints are.

Usage: tools/make_art.py [out_dir]   (default: assets/sprites next to tools/)
"""
import math
import os
import sys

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
    s = Shape("icon_brake", "brake: left-pointing arrow with a stop bar, fits -0.5..0.5")
    left = [(-x + 0.08, y) for (x, y) in arrow]
    bar = rounded([(-0.4, 0.27), (-0.3, 0.27), (-0.3, -0.27), (-0.4, -0.27)], 0.04, 2)
    _icon_shadowed(s, [bar, left])
    out.append(s)
    s = Shape("icon_swap", "turn around: two curved arrows, fits -0.5..0.5")
    shapes = []
    for k in (0, 180):
        shapes.append(arc((0, 0), 0.3, 20 + k, 150 + k, 12) + arc((0, 0), 0.19, 150 + k, 20 + k, 12))
        shapes.append(_arrow_head(20 + k, 0.245))
    _icon_shadowed(s, shapes)
    out.append(s)
    s = Shape("icon_pause", "pause: two bars, fits -0.5..0.5")
    bars = [rounded([(x0, 0.3), (x0 + 0.19, 0.3), (x0 + 0.19, -0.3), (x0, -0.3)], 0.05, 2) for x0 in (-0.28, 0.09)]
    _icon_shadowed(s, bars)
    out.append(s)
    return out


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


def all_shapes():
    return [make_bike(), make_wheel(), make_head(), make_body(), make_arm(), make_leg_upper(),
            make_leg_lower(), make_smoke(), *make_icons(), make_clouds(), make_mountains(), make_hills(),
            make_trees(), make_flag(), make_star()]


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else OUT_DIR
    os.makedirs(out_dir, exist_ok=True)
    for s in all_shapes():
        path, n = s.write(out_dir)
        b = s.bounds()
        print(f"{os.path.relpath(path)}: {n} primitives, x {b[0]:.2f}..{b[2]:.2f}, y {b[1]:.2f}..{b[3]:.2f}")


if __name__ == "__main__":
    main()
