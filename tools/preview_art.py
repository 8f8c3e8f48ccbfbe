#!/usr/bin/env python3
"""Renders every sprite in assets/sprites/ into one PPM image for checking the art.

The top of the image is a mock game screen at play scale (1280x720, about
100 px per metre, the bike with wheels and a rider posed on it, the meadow
backdrop, smoke, flag, star and the interface buttons). Below it: a close-up of
the bike, the win panel and every icon on its button (icons fitted to their
bounds, as the game's Image does), one play-scale screen per other theme with
the hazards, each theme's layers as three tiles side by side (whole, then large
across a seam), and a sheet of every sprite drawn large on a checker so
transparency and outlines show. Convert the image with: convert out.ppm out.png

Pure Python: each primitive becomes polygon contours, filled even-odd with
4 sub-scanlines per pixel row and exact horizontal coverage (anti-aliased).
"""
import argparse
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SPRITES = os.path.join(ROOT, "assets", "sprites")
SUB = 4  # sub-scanlines per pixel row


def hexcol(h):
    v = [int(h[i:i + 2], 16) / 255.0 for i in range(1, len(h), 2)]
    return tuple(v) + ((1.0,) if len(v) == 3 else ())


# Backdrop layers far to near, the sky (top and bottom of the screen; the game's
# camera clears to one flat colour, so only the meadow mock has a gradient) and
# the ride's ground fill and surface.
THEMES = {
    "meadow": dict(sky=((0.45, 0.70, 0.93), (0.78, 0.90, 0.98)),
                   layers=("bg_clouds", "bg_mountains", "bg_hills", "bg_trees"),
                   ground=((0.52, 0.36, 0.22, 1), (0.36, 0.66, 0.25, 1))),
    "desert": dict(sky=(hexcol("#9fd3ee")[:3],) * 2,
                   layers=("bg_desert_dunes", "bg_desert_mesas", "bg_desert_cacti"),
                   ground=(hexcol("#b9804a"), hexcol("#e9c27c"))),
    "snow": dict(sky=(hexcol("#93c1e6")[:3],) * 2,
                 layers=("bg_clouds", "bg_snow_peaks", "bg_snow_hills", "bg_snow_pines"),
                 ground=(hexcol("#6f7f96"), hexcol("#f4f8fc"))),
    "night": dict(sky=(hexcol("#121a33")[:3],) * 2,
                  layers=("bg_night_stars", "bg_night_city", "bg_night_hills"),
                  ground=(hexcol("#2d2438"), hexcol("#35583f"))),
}


class ShapeError(Exception):
    pass


def parse_color(tok, where):
    if not tok.startswith("#") or len(tok) not in (7, 9):
        raise ShapeError(f"{where}: bad colour '{tok}'")
    try:
        v = [int(tok[i:i + 2], 16) for i in range(1, len(tok), 2)]
    except ValueError:
        raise ShapeError(f"{where}: bad colour '{tok}'")
    if len(v) == 3:
        v.append(255)
    return tuple(c / 255.0 for c in v)


def parse_point(tok, where):
    parts = tok.split(",")
    if len(parts) != 2:
        raise ShapeError(f"{where}: bad point '{tok}'")
    try:
        return (float(parts[0]), float(parts[1]))
    except ValueError:
        raise ShapeError(f"{where}: bad point '{tok}'")


def parse_num(tok, where):
    try:
        return float(tok)
    except ValueError:
        raise ShapeError(f"{where}: bad number '{tok}'")


def load_shape(path):
    """Returns a list of (kind, color, data) read strictly from a .shape file."""
    prims = []
    with open(path) as f:
        for n, raw in enumerate(f, 1):
            line = raw.strip()
            where = f"{path}:{n}"
            if not line or line.startswith("#"):
                continue
            t = line.split()
            kind = t[0]
            if len(t) < 2:
                raise ShapeError(f"{where}: missing colour")
            col = parse_color(t[1], where)
            a = t[2:]
            if kind == "poly":
                if len(a) < 3:
                    raise ShapeError(f"{where}: poly needs 3 points")
                prims.append(("poly", col, [parse_point(p, where) for p in a]))
            elif kind == "circle":
                if len(a) != 2:
                    raise ShapeError(f"{where}: circle needs centre and radius")
                prims.append(("circle", col, (parse_point(a[0], where), parse_num(a[1], where))))
            elif kind == "ring":
                if len(a) != 3:
                    raise ShapeError(f"{where}: ring needs centre, radius, width")
                prims.append(("ring", col, (parse_point(a[0], where), parse_num(a[1], where),
                                            parse_num(a[2], where))))
            elif kind == "rect":
                if len(a) != 2:
                    raise ShapeError(f"{where}: rect needs two corners")
                prims.append(("rect", col, (parse_point(a[0], where), parse_point(a[1], where))))
            elif kind == "line":
                if len(a) != 3:
                    raise ShapeError(f"{where}: line needs two points and a width")
                prims.append(("line", col, (parse_point(a[0], where), parse_point(a[1], where),
                                            parse_num(a[2], where))))
            else:
                raise ShapeError(f"{where}: unknown primitive '{kind}'")
    return prims


class Canvas:
    def __init__(self, w, h, bg=(1, 1, 1)):
        self.w, self.h = w, h
        self.r = [bg[0]] * (w * h)
        self.g = [bg[1]] * (w * h)
        self.b = [bg[2]] * (w * h)

    def fill(self, contours, color):
        """Even-odd fill of pixel-space contours (y down) with coverage AA."""
        cr, cg, cb, ca = color
        if ca <= 0:
            return
        edges = []
        ymin, ymax, xmin, xmax = 1e9, -1e9, 1e9, -1e9
        for c in contours:
            n = len(c)
            for i in range(n):
                x0, y0 = c[i]
                x1, y1 = c[(i + 1) % n]
                xmin = min(xmin, x0); xmax = max(xmax, x0)
                if y0 == y1:
                    continue
                if y0 > y1:
                    x0, y0, x1, y1 = x1, y1, x0, y0
                edges.append((y0, y1, x0, (x1 - x0) / (y1 - y0)))
                ymin = min(ymin, y0); ymax = max(ymax, y1)
        if not edges:
            return
        py0 = max(0, int(math.floor(ymin)))
        py1 = min(self.h - 1, int(math.ceil(ymax)))
        bx0 = max(0, int(math.floor(xmin)))
        bx1 = min(self.w - 1, int(math.ceil(xmax)))
        if py0 > py1 or bx0 > bx1:
            return
        width = bx1 - bx0 + 2
        wsub = 1.0 / SUB
        R, G, B, W = self.r, self.g, self.b, self.w
        for py in range(py0, py1 + 1):
            cov = [0.0] * (width + 1)
            touched = False
            for s in range(SUB):
                sy = py + (s + 0.5) * wsub
                xs = [x0 + (sy - y0) * dx for (y0, y1, x0, dx) in edges if y0 <= sy < y1]
                if len(xs) < 2:
                    continue
                xs.sort()
                for k in range(0, len(xs) - 1, 2):
                    xa = max(xs[k], bx0) - bx0
                    xb = min(xs[k + 1], bx1 + 1) - bx0
                    if xb <= xa:
                        continue
                    touched = True
                    ia, ib = int(xa), int(xb)
                    if ia == ib:
                        cov[ia] += (xb - xa) * wsub
                    else:
                        cov[ia] += (ia + 1 - xa) * wsub
                        for i in range(ia + 1, ib):
                            cov[i] += wsub
                        if ib < len(cov):
                            cov[ib] += (xb - ib) * wsub
            if not touched:
                continue
            row = py * W + bx0
            for i in range(width - 1):
                c = cov[i]
                if c <= 0:
                    continue
                a = ca * (c if c < 1 else 1)
                j = row + i
                R[j] += (cr - R[j]) * a
                G[j] += (cg - G[j]) * a
                B[j] += (cb - B[j]) * a

    def rect_px(self, x0, y0, x1, y1, color):
        self.fill([[(x0, y0), (x1, y0), (x1, y1), (x0, y1)]], color)

    def save(self, path):
        out = bytearray()
        for i in range(self.w * self.h):
            out += bytes((int(max(0, min(1, self.r[i])) * 255 + 0.5),
                          int(max(0, min(1, self.g[i])) * 255 + 0.5),
                          int(max(0, min(1, self.b[i])) * 255 + 0.5)))
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (self.w, self.h))
            f.write(out)


def circle_pts(c, r, scale):
    n = max(16, min(160, int(r * scale * 1.2)))
    return [(c[0] + r * math.cos(2 * math.pi * i / n), c[1] + r * math.sin(2 * math.pi * i / n))
            for i in range(n)]


def prim_contours(kind, data, scale):
    """Local-space contours of one primitive (ring width is centred on the radius)."""
    if kind == "poly":
        return [data]
    if kind == "circle":
        return [circle_pts(data[0], data[1], scale)]
    if kind == "ring":
        c, r, w = data
        return [circle_pts(c, r + w / 2, scale), circle_pts(c, max(0.0, r - w / 2), scale)]
    if kind == "rect":
        (x0, y0), (x1, y1) = data
        return [[(x0, y0), (x1, y0), (x1, y1), (x0, y1)]]
    if kind == "line":
        (x0, y0), (x1, y1), w = data
        dx, dy = x1 - x0, y1 - y0
        L = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / L * w / 2, dx / L * w / 2
        return [[(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]]
    raise ShapeError(kind)


def draw(canvas, prims, ox, oy, scale, angle_deg=0.0, pos=(0.0, 0.0), flip=False, tint=(1, 1, 1, 1)):
    """Draws a sprite: local -> (flip) -> rotate -> translate pos (world) -> pixels at ox,oy."""
    ca, sa = math.cos(math.radians(angle_deg)), math.sin(math.radians(angle_deg))

    def tf(p):
        x, y = p
        if flip:
            x = -x
        wx = pos[0] + x * ca - y * sa
        wy = pos[1] + x * sa + y * ca
        return (ox + wx * scale, oy - wy * scale)

    for kind, col, data in prims:
        cs = prim_contours(kind, data, scale)
        col = (col[0] * tint[0], col[1] * tint[1], col[2] * tint[2], col[3] * tint[3])
        canvas.fill([[tf(p) for p in c] for c in cs], col)


def bounds(prims):
    xs, ys = [], []
    for kind, _, data in prims:
        for c in prim_contours(kind, data, 50):
            for x, y in c:
                xs.append(x); ys.append(y)
    return min(xs), min(ys), max(xs), max(ys)


def paint_sky(cv, y_off, h, sky):
    sky_top, sky_bot = sky
    for i in range(36):
        t = i / 35
        col = tuple(sky_top[k] + (sky_bot[k] - sky_top[k]) * t for k in range(3)) + (1,)
        cv.rect_px(0, y_off + round(i * h / 36), 1280, y_off + round((i + 1) * h / 36), col)


def render_scene(cv, S, y_off, theme="meadow"):
    """Mock game screen at play scale, top-left at (0, y_off). The meadow shows the
    flag, stars and buttons; the other themes show the hazards instead."""
    sys.path.insert(0, HERE)
    import make_art
    rig = make_art.RIG
    th = THEMES[theme]
    ppm = 100.0           # px per metre: the bike is ~200 px wide
    cam = (0.0, 0.4)      # view centre in world metres
    ox = 640 - cam[0] * ppm
    oy = y_off + 360 + cam[1] * ppm
    paint_sky(cv, y_off, 720, th["sky"])
    for name in th["layers"]:
        draw(cv, S[name], ox, oy, ppm)
    # the ride's own ground, in front of the backdrop
    ground_y = rig["ground_y"]
    fill, surface = th["ground"]

    def ground_at(x):
        return ground_y + 0.12 * math.sin((x + 7) * 1.8)

    pts = [(-7 + i * 0.5, ground_at(-7 + i * 0.5)) for i in range(30)]
    cv.fill([[(ox + x * ppm, oy - y * ppm) for x, y in pts] +
             [(ox + 8 * ppm, oy + 5 * ppm), (ox - 7 * ppm, oy + 5 * ppm)]], fill)
    for i in range(len(pts) - 1):
        (x0, y0), (x1, y1) = pts[i], pts[i + 1]
        cv.fill([[(ox + x0 * ppm, oy - (y0 + 0.02) * ppm), (ox + x1 * ppm, oy - (y1 + 0.02) * ppm),
                  (ox + x1 * ppm, oy - (y1 - 0.22) * ppm), (ox + x0 * ppm, oy - (y0 - 0.22) * ppm)]],
                surface)
    if theme == "meadow":
        draw(cv, S["flag"], ox, oy, ppm, pos=(4.6, ground_y + 0.05))
        stars = ((2.6, ground_y + 1.0), (3.4, ground_y + 1.3))
    else:
        # hazards stand on the ground, sunk a little into it
        draw(cv, S["sign_danger"], ox, oy, ppm, pos=(0.9, ground_at(0.9) - 0.05))
        draw(cv, S["spikes"], ox, oy, ppm, pos=(2.3, min(ground_at(1.3), ground_at(3.3)) - 0.04))
        draw(cv, S["spikes"], ox, oy, ppm, pos=(4.3, min(ground_at(3.3), ground_at(5.3)) - 0.04))
        stars = ((3.3, ground_y + 1.4), (5.6, ground_y + 1.0))
    for p in stars:
        draw(cv, S["pickup_glow"], ox, oy, ppm, pos=p)
        draw(cv, S["pickup_star"], ox, oy, ppm, pos=p)
    # bike and rider posed as the rig places them (bike pivot at `bike`)
    bike = (-0.9, ground_y + 0.80)
    for i, (dx, dy, sc) in enumerate(((-1.35, 0.05, 1.0), (-1.75, 0.2, 1.3), (-2.25, 0.35, 1.6))):
        draw(cv, S["smoke"], ox, oy, ppm * sc, pos=((bike[0] + dx) / sc, (bike[1] + dy) / sc),
             tint=(1, 1, 1, 1.0 - i * 0.25))
    place_rider(cv, S, ox, oy, ppm, bike, rig)
    # a second bike, flipped, leaning back in a wheelie
    bike2 = (-4.6, ground_y + 1.1)
    place_rider(cv, S, ox, oy, ppm, bike2, rig, angle=18)
    if theme != "meadow":
        return
    for i, (name, bx, by) in enumerate((("icon_brake", 90, 630), ("icon_gas", 1190, 630),
                                        ("icon_swap", 1070, 630), ("icon_pause", 1210, 60))):
        r = 48 if name != "icon_pause" else 32
        cx, cy = bx, y_off + by
        button = [[(cx + r * math.cos(a * math.pi / 32), cy + r * math.sin(a * math.pi / 32)) for a in range(64)]]
        cv.fill(button, (0.1, 0.1, 0.12, 0.45))
        draw(cv, S[name], cx, cy, r * 1.25)


def place_rider(cv, S, ox, oy, ppm, bike, rig, angle=0.0):
    """Draws wheels, bike and rider parts at the rig's rest pose, rotated about the bike pivot."""
    ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))

    def at(p):
        return (bike[0] + p[0] * ca - p[1] * sa, bike[1] + p[0] * sa + p[1] * ca)

    for hub, spin in ((rig["rear_hub"], 20), (rig["front_hub"], 65)):
        draw(cv, S["wheel"], ox, oy, ppm, angle_deg=spin, pos=at(hub))
    draw(cv, S["bike"], ox, oy, ppm, angle_deg=angle, pos=bike)
    for name in rig["draw_order"]:
        part = rig["parts"][name]
        draw(cv, S[part["sprite"]], ox, oy, ppm, angle_deg=angle + part["angle"], pos=at(part["pos"]))


def render_closeup(cv, S, y_off, h):
    """The posed bike large (left) and the bare chassis on its wheels (right)."""
    sys.path.insert(0, HERE)
    import make_art
    rig = make_art.RIG
    cv.rect_px(0, y_off, 1280, y_off + h, (0.8, 0.9, 0.97, 1))
    ppm = 270.0
    place_rider(cv, S, 380, y_off + 400, ppm, (0.0, 0.0), rig)
    ppm2 = 190.0
    ox, oy = 1010, y_off + 330
    for hub in (rig["rear_hub"], rig["front_hub"]):
        draw(cv, S["wheel"], ox, oy, ppm2, pos=hub)
    draw(cv, S["bike"], ox, oy, ppm2)
    for key in ("hip", "knee", "ankle", "shoulder", "grip", "neck", "footpeg"):
        x, y = rig[key]
        cv.rect_px(ox + x * ppm2 - 3, oy - y * ppm2 - 3, ox + x * ppm2 + 3, oy - y * ppm2 + 3, (1, 0, 1, 1))
    cv.rect_px(ox - 5, oy - 0.5, ox + 5, oy + 0.5, (0, 0.6, 0, 1))
    cv.rect_px(ox - 0.5, oy - 5, ox + 0.5, oy + 5, (0, 0.6, 0, 1))


def rounded_rect_px(cv, cx, cy, w, h, r, color):
    r = min(r, w / 2, h / 2)
    pts = []
    for (qx, qy, a0) in ((cx + w / 2 - r, cy - h / 2 + r, -90), (cx + w / 2 - r, cy + h / 2 - r, 0),
                         (cx - w / 2 + r, cy + h / 2 - r, 90), (cx - w / 2 + r, cy - h / 2 + r, 180)):
        for k in range(9):
            a = math.radians(a0 + 90 * k / 8)
            pts.append((qx + r * math.cos(a), qy + r * math.sin(a)))
    cv.fill([pts], color)


def fit_image(cv, prims, cx, cy, w, h):
    """Draws a sprite the way the game's Image does: its bounds fitted into w x h, centred."""
    x0, y0, x1, y1 = bounds(prims)
    k = min(w / (x1 - x0), h / (y1 - y0))
    draw(cv, prims, cx - (x0 + x1) / 2 * k, cy + (y0 + y1) / 2 * k, k)


def render_ui(cv, S, y_off, h):
    """The win panel laid out as the ride's panels lay it out (canvas units, y up from
    the panel centre), and every icon on a round button at the size the panels use."""
    cv.rect_px(0, y_off, 1280, y_off + h, (0.16, 0.25, 0.34, 1))
    pcx, pcy = 340, y_off + h / 2

    def at(x, y):
        return pcx + x, pcy - y

    rounded_rect_px(cv, *at(0, 0), 640, 520, 40, hexcol("#f4f1e8"))
    fit_image(cv, S["panel_ribbon"], *at(0, 215), 520, 104)
    fit_image(cv, S["stars_three"], *at(0, 120), 300, 100)
    for (x, y, size, icon, col, isz) in ((-195, -150, 110, "icon_replay", "#3498db", 64),
                                         (-65, -150, 110, "icon_home", "#e67e22", 64),
                                         (65, -150, 110, "icon_send", "#9b59b6", 64),
                                         (195, -150, 110, "icon_trophy", "#f1c40f", 64),
                                         (250, 0, 120, "icon_next", "#2ecc71", 72)):
        rounded_rect_px(cv, *at(x, y), size, size, size / 2, hexcol(col))
        fit_image(cv, S[icon], *at(x, y), isz, isz)
    icons = sorted(n for n in S if n.startswith("icon_"))
    colours = ("#2ecc71", "#3498db", "#e67e22", "#9b59b6", "#f1c40f", "#e74c3c")
    for i, name in enumerate(icons):
        cx = 700 + 72 + (i % 4) * 144
        cy = y_off + 76 + (i // 4) * 144
        rounded_rect_px(cv, cx, cy, 120, 120, 60, hexcol(colours[i % len(colours)]))
        fit_image(cv, S[name], cx, cy, 70, 70)


def render_tiles(cv, S, y_off, h, theme, ppm, centre_x):
    """A theme's layers, three tiles side by side (x -36..36), viewed around centre_x;
    ticks along the top mark the tile edges."""
    th = THEMES[theme]
    paint_sky(cv, y_off, h, th["sky"])
    ox = 640 - centre_x * ppm
    oy = y_off + h / 2 + 0.5 * ppm      # y 0.5 m sits mid-strip
    for name in th["layers"]:
        for k in (-1, 0, 1):
            draw(cv, S[name], ox, oy, ppm, pos=(24.0 * k, 0.0))
    for k in (-1.5, -0.5, 0.5, 1.5):
        x = ox + 24.0 * k * ppm
        cv.rect_px(x - 1, y_off, x + 1, y_off + 8, (1, 0, 1, 1))


def render_sheet(cv, S, names, y_off, cell_w, cell_h, cols):
    for idx, name in enumerate(names):
        cx0 = (idx % cols) * cell_w
        cy0 = y_off + (idx // cols) * cell_h
        # checker to show transparency
        for j in range(0, cell_h, 16):
            for i in range(0, cell_w, 16):
                light = ((i + j) // 16) % 2 == 0
                c = (0.86, 0.88, 0.9, 1) if light else (0.78, 0.8, 0.83, 1)
                cv.rect_px(cx0 + i, cy0 + j, cx0 + min(cell_w, i + 16), cy0 + min(cell_h, j + 16), c)
        cv.rect_px(cx0, cy0, cx0 + cell_w, cy0 + 1, (0.3, 0.3, 0.35, 1))
        cv.rect_px(cx0, cy0, cx0 + 1, cy0 + cell_h, (0.3, 0.3, 0.35, 1))
        prims = S[name]
        x0, y0, x1, y1 = bounds(prims)
        scale = min((cell_w - 24) / max(1e-6, x1 - x0), (cell_h - 24) / max(1e-6, y1 - y0), 400)
        ox = cx0 + cell_w / 2 - (x0 + x1) / 2 * scale
        oy = cy0 + cell_h / 2 + (y0 + y1) / 2 * scale
        draw(cv, prims, ox, oy, scale)
        # pivot marker
        cv.rect_px(ox - 4, oy - 0.5, ox + 4, oy + 0.5, (1, 0, 1, 1))
        cv.rect_px(ox - 0.5, oy - 4, ox + 0.5, oy + 4, (1, 0, 1, 1))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out", nargs="?", metavar="out.ppm", default=os.path.join(ROOT, "build-art", "preview.ppm"),
                        help="the image to write (default: build-art/preview.ppm)")
    out = parser.parse_args().out
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    names = sorted(f[:-6] for f in os.listdir(SPRITES) if f.endswith(".shape"))
    S = {}
    for n in names:
        S[n] = load_shape(os.path.join(SPRITES, n + ".shape"))
    small = [n for n in names if not n.startswith("bg_")]
    wide = [n for n in names if n.startswith("bg_")]
    cols, cw, ch = 5, 256, 256
    rows = (len(small) + cols - 1) // cols
    W = 1280
    close_h, ui_h, pano_h, seam_h = 640, 600, 150, 360
    others = [t for t in THEMES if t != "meadow"]
    H = 720 + close_h + ui_h + len(others) * (720 + seam_h) + len(THEMES) * pano_h + rows * ch + len(wide) * 160
    cv = Canvas(W, H, (0.2, 0.2, 0.22))
    y = 0
    render_scene(cv, S, y)
    y += 720
    render_closeup(cv, S, y, close_h)
    y += close_h
    render_ui(cv, S, y, ui_h)
    y += ui_h
    for t in others:
        render_scene(cv, S, y, t)
        y += 720
    for t in THEMES:
        render_tiles(cv, S, y, pano_h, t, 1280 / 72.0, 0.0)
        y += pano_h
    for t in others:
        render_tiles(cv, S, y, seam_h, t, 50.0, 12.0)
        y += seam_h
    render_sheet(cv, S, small, y, cw, ch, cols)
    render_sheet(cv, S, wide, y + rows * ch, W, 160, 1)
    cv.save(out)
    print(f"wrote {out} ({W}x{H}, {len(names)} sprites)")


if __name__ == "__main__":
    try:
        main()
    except ShapeError as e:
        print(f"error: {e}", file=sys.stderr)
        sys.exit(1)
