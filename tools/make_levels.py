#!/usr/bin/env python3
"""Writes the Ride level scenes (assets/scenes/levelN.scene) from the table below.

Each level names its ground profile (see terrain.py), its theme, where its
three pickups float (x in metres), its leaderboard and the scene its "next
level" button loads. Everything shared (bike, rider, interface, panels) comes
from prefabs. Each level's map picture for the level menu
(assets/sprites/preview_levelN.shape) is drawn from the same ground. Takes no
arguments: tools/make_levels.py
"""
import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import terrain  # noqa: E402
from strings import CODES, T, quote  # noqa: E402

# Backdrop layers, far to near: (sprite, parallax factor, y). A factor near 1
# keeps a layer almost fixed on screen (far away); lower ones drift by faster.
THEMES = {
    'meadow': dict(sky='#8fd3f4', fill='#7a5230', surface='#5cb83a',
                   layers=[('bg_clouds', 0.95, 1.5), ('bg_mountains', 0.85, 1.5), ('bg_hills', 0.7, 1.8), ('bg_trees', 0.5, 1.6)]),
    'desert': dict(sky='#9fd3ee', fill='#b9804a', surface='#e9c27c',
                   layers=[('bg_desert_dunes', 0.9, 1.5), ('bg_desert_mesas', 0.75, 1.8), ('bg_desert_cacti', 0.5, 1.6)]),
    'snow': dict(sky='#93c1e6', fill='#6f7f96', surface='#f4f8fc',
                 layers=[('bg_clouds', 0.95, 1.5), ('bg_snow_peaks', 0.85, 1.5), ('bg_snow_hills', 0.7, 1.8), ('bg_snow_pines', 0.5, 1.6)]),
    'night': dict(sky='#121a33', fill='#2d2438', surface='#35583f',
                  layers=[('bg_night_stars', 0.97, 1.8), ('bg_night_city', 0.85, 1.5), ('bg_night_hills', 0.6, 1.8)]),
}

# Twelve levels from a gentle ride to big jumps over pits and spikes, each
# asking more than the one before: level 1 is slopes and level 2 steeper
# descents (the brake's lesson), both won with the gas held. Level 1 teaches
# the controls: no bumps, and slopes and hills long and round enough that at
# the speed the gas reaches on them no crest takes half the bike's weight off
# its wheels, so a full brake from any moment of its run stops the bike
# upright (tests/ride_feel_test.cpp brakes from every second). Levels 3 and 4 add
# kicks over spikes and pits, still won flat out; from level 5 on the gas alone
# loses: the rider must coast, brake or lean at the right moment, fewer simple
# ways of riding get through, and the last levels, each with a character of its
# own (spikes after kicks, long descents into wide gaps, rolling climbs ridden
# with the lean, long jumps and a loop, then all of it bigger with two loops),
# ask for more such moments. Bumps stay low enough to ride over at speed. tools/check-levels rates every level; its
# difficulty must rise from each level to the next. Pickups and the progress
# checkpoint sit at these shares of the ground's length (each pickup moved to
# the nearest stretch where the bike rides along the ground).
LEVELS = [
    dict(name='level1', title='Level 1', theme='meadow', pickups=[0.22, 0.5, 0.78], checkpoint=0.6,
         ground='flat 25; slope 30 2.5; flat 8; slope 30 -2; hill 48 1.5; flat 8; slope 48 4; flat 10; '
                'slope 54 -4.5; flat 10; hill 60 2; flat 30'),
    dict(name='level2', title='Level 2', theme='meadow', pickups=[0.22, 0.5, 0.78], checkpoint=0.6,
         ground='flat 25; hill 30 3; flat 10; slope 30 5; flat 12; slope 22 -5; flat 15; hill 30 2.5; flat 10; '
                'slope 30 6; flat 8; slope 20 -6; flat 20; hill 30 3; flat 30'),
    dict(name='level3', title='Level 3', theme='meadow', pickups=[0.22, 0.5, 0.78], checkpoint=0.6,
         ground='flat 25; hill 40 5; flat 10; hill 30 3; kick 12 1.6; flat 1; spikes 4; flat 20; slope 30 6; '
                'flat 10; slope 30 -6; bumps 30 6 0.5; hill 40 5; flat 12; kick 12 1.8; flat 1; spikes 6; flat 20; '
                'hill 30 3; flat 30'),
    dict(name='level4', title='Level 4', theme='desert', pickups=[0.22, 0.5, 0.78], checkpoint=0.6,
         ground='flat 25; hill 50 7; flat 10; kick 12 2; gap 6 7; flat 20; hill 40 5; slope 30 6; kick 10 1.5; '
                'spikes 6; flat 20; slope 40 -8; flat 10; bumps 50 12 0.6; kick 12 2; gap 7 7; flat 20; hill 50 6; '
                'flat 10; kick 12 2; spikes 8; flat 20; slope 30 -5; flat 30'),
    dict(name='level5', title='Level 5', theme='desert', pickups=[0.22, 0.5, 0.78], checkpoint=0.6,
         ground='flat 25; slope 24 5; flat 6; slope 24 -5; flat 10; kick 12 1.8; gap 5 6; flat 20; hill 36 4.7; '
                'slope 40 8; flat 10; slope 30 -8; flat 14; bumps 40 10 0.55; kick 12 2; gap 6 6; flat 20; '
                'slope 30 4; flat 8; slope 30 -4; kick 10 1.8; flat 1; spikes 4; flat 30'),
    dict(name='level6', title='Level 6', theme='desert', pickups=[0.22, 0.5, 0.78], checkpoint=0.6,
         ground='flat 25; slope 36 10; flat 8; slope 30 -10; kick 12 2.3; gap 9 9; flat 20; hill 60 9; flat 10; '
                'bumps 50 14 0.7; flat 25; kick 12 2.1; gap 9 9; flat 20; slope 40 10; flat 8; kick 10 2; '
                'spikes 8; flat 16; slope 40 -10; flat 12; hill 50 6; kick 12 2.4; gap 10 9; flat 30'),
    dict(name='level7', title='Level 7', theme='snow', pickups=[0.22, 0.5, 0.78], checkpoint=0.6,
         ground='flat 25; slope 30 7; flat 8; slope 26 -7; flat 10; slope 30 8; flat 6; slope 24 -8; '
                'bumps 40 12 0.6; kick 12 2; gap 6 8; flat 20; hill 50 7; flat 10; slope 36 9; flat 10; slope 30 -9; '
                'flat 15; kick 12 2.2; gap 7 8; flat 20; hill 60 9; flat 10; bumps 50 14 0.6; flat 30'),
    # Spikes after kicks and short climbs.
    dict(name='level8', title='Level 8', theme='snow', pickups=[0.22, 0.5, 0.78], checkpoint=0.6,
         ground='flat 25; slope 20 3; kick 12 1.9; spikes 6; flat 16; hill 36 5; flat 9; slope 15 3.8; kick 11 2.2; '
                'spikes 7; flat 16; bumps 38 9 0.47; slope 28 -5.5; flat 11; slope 12 3; kick 13 2.4; spikes 8; '
                'flat 17; hill 49 7.4; flat 11; kick 10 2.3; spikes 6; flat 18; slope 22 6.2; flat 5; slope 21 -6.6; '
                'flat 9; slope 23 4.4; flat 6; kick 10 1.8; spikes 5; flat 15; slope 11 2.8; kick 11 2.4; spikes 7; '
                'flat 27'),
    # Long snowy descents into wide gaps.
    dict(name='level9', title='Level 9', theme='snow', pickups=[0.22, 0.5, 0.78], checkpoint=0.6,
         ground='flat 25; hill 31 3.5; slope 26 9; flat 4; slope 61 -14; flat 11; kick 13 2.4; gap 11 9; flat 24; '
                'hill 29 5.8; slope 70 -11.7; flat 10; kick 11 2.3; spikes 11; flat 19; bumps 37 9 0.44; '
                'slope 27 7.6; flat 5; slope 55 -10.8; flat 7; kick 12 2.6; gap 12 9; flat 19; slope 26 7.1; flat 6; '
                'slope 71 -13.6; flat 12; kick 14 2.5; gap 12 10; flat 18; slope 27 8.6; flat 4; slope 71 -9.6; '
                'kick 11 2.7; gap 11 10; flat 19; slope 27 9; flat 5; slope 65 -11.3; kick 12 2.3; gap 11 8; '
                'flat 20; bumps 30 8 0.44; flat 30'),
    # Steep rolling climbs and bumps, ridden with the lean.
    dict(name='level10', title='Level 10', theme='night', pickups=[0.22, 0.5, 0.78], checkpoint=0.6,
         ground='flat 25; slope 33 8.8; flat 6; slope 34 -8.6; flat 10; bumps 44 11 0.57; flat 9; hill 35 6.5; '
                'hill 26 5.5; flat 8; hill 31 5.2; hill 31 5.8; flat 7; kick 13 2.4; spikes 8; flat 17; '
                'slope 27 9.5; flat 6; slope 27 -9.5; flat 10; slope 34 10.9; flat 7; slope 22 -8.8; flat 12; '
                'slope 28 8.7; flat 6; slope 29 -8.7; flat 41'),
    # Long jumps off descents, crests into bumps, and the first loop.
    dict(name='level11', title='Level 11', theme='night', pickups=[0.22, 0.5, 0.78], checkpoint=0.6,
         finale='flat 20; loop 4; flat 30',
         ground='flat 25; slope 48 -9.2; flat 5; kick 15 2.5; gap 14 11; flat 25; slope 28 6.6; flat 7; '
                'slope 42 -8.1; flat 5; kick 14 2.7; gap 12 10; flat 22; slope 28 7.6; flat 8; hill 36 5.7; '
                'hill 32 6.4; flat 9; slope 26 9.5; flat 6; slope 28 -9.6; flat 10; hill 31 6; hill 26 5.8; flat 10; '
                'slope 34 8; flat 6; slope 24 -8.3; flat 12; hill 34 5.8; hill 33 4.8; flat 6; slope 37 -8.3; '
                'flat 7; kick 13 2.6; gap 13 9; flat 24; slope 28 7.7; flat 8; slope 45 -7.2; flat 6; kick 12 2.9; '
                'gap 14 10; flat 23; slope 29 8; flat 20'),
    # The finale: everything bigger, and two loops.
    dict(name='level12', title='Level 12', theme='night', pickups=[0.22, 0.5, 0.78], checkpoint=0.6,
         finale='flat 20; loop 4; flat 25; loop 4.5; flat 30',
         ground='flat 25; kick 12 2.7; gap 10 9; flat 19; slope 29 9.5; flat 7; slope 24 -11; bumps 36 12 0.59; '
                'flat 19; slope 41 -8.9; flat 7; kick 14 3.1; gap 12 11; flat 23; kick 13 2; gap 9 8; flat 19; '
                'kick 12 2.6; spikes 9; flat 21; slope 39 -7.7; flat 5; kick 13 2.6; gap 14.4 11; flat 22; '
                'slope 30 9.2; flat 5; slope 25 -9.2; bumps 38 10 0.73; flat 15; slope 47 -10; flat 7; '
                'kick 14 2.6; gap 16 9; flat 24; kick 13 2; gap 9 8; flat 20; slope 48 -8.4; flat 8; '
                'kick 13 2.5; gap 16 10; flat 21; hill 41 7.1; flat 10; slope 31 8.9; flat 6; slope 23 -8.9; '
                'bumps 38 10 0.56; flat 15; kick 12 2.1; gap 8 8; flat 21; kick 13 2; spikes 6; flat 41'),
]
for i, lv in enumerate(LEVELS, 1):
    # The constant of GPGSIds that names the level's leaderboard; the ids are build settings.
    lv['board'] = 'GPGSIds.leaderboard_level_one' if i == 1 else f'GPGSIds.leaderboard_level_{i}'
    lv['next'] = f"level{i + 1}" if i < len(LEVELS) else 'home'

TILE = 24.0  # width of one backdrop sprite


def f(v):
    s = f"{v:.2f}".rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s


def height_at(pts, x):
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        if x0 <= x <= x1 and x1 > x0:
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0)
    return pts[-1][1]


def backdrop(theme, start_x, base_y, length):
    out = [f"object Backdrop pos={f(start_x)},{f(base_y)}\n  component ParallaxBackground\n  component BackdropLift\n"]
    for i, (sprite, factor, y) in enumerate(theme['layers']):
        # Enough tiles to cover the drift of this layer over the whole level.
        drift = (1 - factor) * length
        tiles = int(drift / TILE) + 3
        out.append(f"  object L{i} pos=0,{f(y)}\n    component ParallaxLayer parallaxFactor={factor}\n")
        for t in range(tiles):
            out.append(f"    object T{t} pos={f((t - 1) * TILE)},0\n"
                       f"      component SpriteRenderer sprite={sprite} order={-50 + i * 10}\n")
    return ''.join(out)


def pickup(i, x, y):
    return (f"object Pickup{i} tag=item pos={f(x)},{f(y)}\n"
            f"  component CircleCollider2D isTrigger=true radius=0.55\n"
            f"  component AudioSource clip=pickup\n"
            f"  component Coin bananas=Pickup{i}/Star\n"
            f"  object Star\n"
            f"    object Glow\n      component SpriteRenderer sprite=pickup_glow order=4\n"
            f"    object StarArt\n      component SpriteRenderer sprite=pickup_star order=5\n")


def loop_track(i, loop, theme):
    """A loop-the-loop: the climb (solid at first) and the descent (solid once
    the bike is over the top), the gates that switch them, and the drawn track."""
    _, entry, exit_x, y, track = loop
    half = len(track) // 2
    climb, descent = track[:half + 1], track[half:]
    top = track[half]
    def pts(p):
        return ';'.join(f"{f(x)},{f(y)}" for x, y in p)
    return (f"object Loop{i}In\n  component ChainCollider2D friction=1.6 points={pts(climb)}\n"
            f"object Loop{i}Out\n  component ChainCollider2D enabled=false friction=1.6 points={pts(descent)}\n"
            f"  component TrackRenderer fill={theme['fill']} surface={theme['surface']} surfaceWidth=0.3 depth=0.8 order=1\n"
            f"    points={pts(track)}\n"
            f"object Loop{i}Top pos={f(top[0])},{f(top[1] - 1.2)}\n"
            f"  component BoxCollider2D isTrigger=true size=1.2,1.6\n"
            f"  component LoopGate open=Loop{i}Out close=Loop{i}In\n"
            f"object Loop{i}Reset pos={f(exit_x + 6)},{f(y + 2)}\n"
            f"  component BoxCollider2D isTrigger=true size=0.6,4\n"
            f"  component LoopGate open=Loop{i}In close=Loop{i}Out\n")


def grounded(x, features, limit):
    """The nearest x to the given one where the bike rides along the ground: not
    in the 30 m after a take-off ramp or a hazard, nor just before a hazard, and
    short of the limit (the goal)."""
    def clear(v):
        return v < limit and all(not (h[1] - 6 <= v <= h[2] + 30) for h in features)
    for d in range(0, 400):
        for v in (x + d, x - d):
            if clear(v):
                return v
    return x


def hazard(i, kind, x0, x1, y, sign_y):
    """A pit's bottom or a bed of spikes: a "Collidable" rider part entering it loses the run."""
    w = x1 - x0
    cx = (x0 + x1) / 2
    out = [f"object Hazard{i} pos={f(cx)},{f(y)}\n"
           f"  component BoxCollider2D isTrigger=true mask=2 size={f(w)},{'3' if kind == 'pit' else '1.9'} offset=0,{'1.5' if kind == 'pit' else '0.95'}\n"
           f"  component AudioSource clip=lose\n"
           f"  component EndGame End=LosePanel InGame=InGame Player=Vehicle StartTimerText=StartTimerText\n"]
    if kind == 'spikes':
        n = max(1, int(round(w / 2.0)))
        for k in range(n):
            sx = -w / 2 + (k + 0.5) * w / n
            out.append(f"  object Spikes{k} pos={f(sx)},0 scale={f(w / n / 2.0)},1\n"
                       f"    component SpriteRenderer sprite=spikes order=6\n")
    sign_x = (x0 - 18) - cx
    out.append(f"  object Sign pos={f(sign_x)},{f(sign_y - y)}\n    component SpriteRenderer sprite=sign_danger order=1\n")
    return ''.join(out)


def level_ads():
    """A level hides the second network's banner the loading screen showed
    (the ad network's interstitial is the Admanager's on the Level object)."""
    return "object Ads\n  component VantorAdsBannerHide\n"


def scene(lv):
    theme = THEMES[lv['theme']]
    hazards = []
    # A finale (the loops of the last levels) comes after the main ground; the
    # pickups and checkpoint are placed along the main ground only.
    main = terrain.build(lv['ground'])
    ground = terrain.build(lv['ground'] + '; ' + lv['finale'] if lv.get('finale') else lv['ground'], features=hazards)
    (x0, y0), (x1, y1) = ground[0], ground[-1]
    # Cliffs at both ends keep the bike in the level and fill the view there.
    pts = [(x0 - 30, y0 + 9), (x0 - 7, y0 + 9), (x0 - 4, y0 + 6)] + ground + \
          [(x1 + 4, y1 + 6), (x1 + 7, y1 + 9), (x1 + 30, y1 + 9)]
    points = ';'.join(f"{f(x)},{f(y)}" for x, y in pts)
    # Loss and crash triggers lie a hair above the ground: a head or body on the ground is in them.
    strip = ';'.join(f"{f(x)},{f(y + 0.04)}" for x, y in pts)
    start_x, start_y = x0 + 6, y0 + 0.9
    goal_x = x1 - 12
    out = [f"# {lv['title']}: written by tools/make_levels.py; edit the table there, not this file.\n"]
    out.append("object Level\n  component Lvlname\n  component levelController\n  component Forcoint\n  component Admanager\n")
    out.append(level_ads())
    out.append(f"object \"Main Camera\" tag=MainCamera pos={f(start_x)},{f(start_y + 1)},-10\n"
               f"  component Camera size=9 background={theme['sky']}\n"
               f"  component CameraController target=Vehicle\n"
               f"  component ParallaxCamera\n"
               f"  component Fading\n")
    out.append(backdrop(theme, start_x, y0, x1 - x0))
    out.append(f"object Ground\n  component ChainCollider2D friction=1.6 points={points}\n"
               f"  component TerrainRenderer fill={theme['fill']} surface={theme['surface']} surfaceWidth=0.35 depth=12 order=0\n"
               f"    points={points}\n")
    # mask=2: only rider parts are seen; wheels rolling along never make contacts here.
    out.append(f"object LossTrigger\n  component ChainCollider2D isTrigger=true mask=2 points={strip}\n"
               f"  component AudioSource clip=lose\n"
               f"  component EndGame End=LosePanel InGame=InGame Player=Vehicle StartTimerText=StartTimerText\n")
    out.append(f"object CrashTrigger\n  component ChainCollider2D isTrigger=true mask=2 points={strip}\n"
               f"  component AudioSource clip=crash\n  component crash\n")
    placed = []
    length = main[-1][0] - x0
    for i, share in enumerate(lv['pickups'], 1):
        x = grounded(x0 + share * length, hazards, goal_x - 15)
        placed.append((x, height_at(pts, x) + 1.1))
        out.append(pickup(i, x, placed[-1][1]))
    for i, (kind, hx0, hx1, hy) in enumerate([h[:4] for h in hazards if h[0] in ('pit', 'spikes')], 1):
        out.append(hazard(i, kind, hx0, hx1, hy, height_at(pts, hx0 - 18)))
    for i, loop in enumerate([h for h in hazards if h[0] == 'loop'], 1):
        out.append(loop_track(i, loop, theme))
    cx = x0 + lv['checkpoint'] * length
    out.append(f"object Checkpoint pos={f(cx)},{f(height_at(pts, cx) + 2)}\n"
               f"  component BoxCollider2D isTrigger=true size=0.6,6\n  component NextLevel\n")
    gy = height_at(pts, goal_x)
    out.append(f"object Goal pos={f(goal_x)},{f(gy)}\n"
               f"  component BoxCollider2D isTrigger=true size=1,8 offset=0,3\n"
               f"  component AudioSource clip=win\n"
               f"  component Goal EndGame=WinPanel InGame=InGame player=Vehicle\n"
               f"  object Flag\n    component SpriteRenderer sprite=flag order=3\n")
    out.append(f"object Vehicle prefab=bike pos={f(start_x)},{f(start_y)}\n")
    # The interface under the panels, so the pause panel covers the standing
    # clock and countdown; the back key last. Every screen button keeps its own
    # pause flag, and in this order each Escape press still toggles the pause.
    n = int(lv['name'][5:])
    out.append(f"object InGame prefab=ride_hud\n  set HudTop/LevelName TextLabel.text=\"{lv['title']}\"\n")
    # The level's name in the corner, in the player's language.
    for code, text in zip(CODES, T['level_n']):
        out.append(f"  set HudTop/LevelName MultylangChoose.text{code}={quote(text.format(n=n))}\n")
    out.append("object Panels prefab=ride_panels\n"
               f"  set WinPanel/RunTime Scoreshow.leaderboard={lv['board']}\n"
               f"  set WinPanel/nextlevel main.nextlevelloader13={lv['next']}\n")
    out.append("object Back\n  component main Pause=PausePanel InGame=Controls\n")
    preview(lv, [tuple(float(v) for v in p.split(',')) for p in points.split(';')], hazards, placed, goal_x)
    return ''.join(out), pts


# ---- The level's map picture ----
# Drawn from the ground the level's colliders are made of: the Ground chain's
# own points (as the scene file holds them), its pits and spike beds, the
# loops' tracks, the pickups and the goal. Heights are stretched (a level is
# far longer than it is high) so its hills still read; the loops, pickups and
# flag are drawn as marks of a fixed shape at their places.

PREVIEW_W, PREVIEW_H = 3.8, 1.0   # fills the map's 760 x 200 picture box
SURFACE_BAND = 0.022              # the surface stripe, in picture units
SPIKE_H = 0.065                   # a spike bed's teeth, tall enough to see
SPIKE_MIN_W = 0.075               # and its narrowest width
LOOP_MAX_R = 0.065                # a loop, kept clear of the next one
FLAG_H, FLAG_W = 0.17, 0.075      # the goal flag: pole height, cloth width
STAR_R = 0.034                    # a pickup


def simplify(points, tolerance):
    """The polyline without the points that lie within tolerance of the line
    through their neighbours (Ramer-Douglas-Peucker): sharp corners stay."""
    keep = [False] * len(points)
    keep[0] = keep[-1] = True
    todo = [(0, len(points) - 1)]
    while todo:
        a, b = todo.pop()
        (ax, ay), (bx, by) = points[a], points[b]
        dx, dy = bx - ax, by - ay
        norm = (dx * dx + dy * dy) ** 0.5 or 1.0
        far, at = -1.0, -1
        for k in range(a + 1, b):
            d = abs(dy * (points[k][0] - ax) - dx * (points[k][1] - ay)) / norm
            if d > far:
                far, at = d, k
        if far > tolerance:
            keep[at] = True
            todo += [(a, at), (at, b)]
    return [p for p, k in zip(points, keep) if k]


def star_points(cx, cy, r):
    out = []
    for k in range(10):
        a = math.radians(90 + 36 * k)
        rr = r if k % 2 == 0 else r * 0.45
        out.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return out


def preview(lv, ground, hazards, pickups, goal_x):
    """The level's map picture (assets/sprites/preview_NAME.shape): sky, the
    ground with its pits cut into it, spike beds on the surface, loops, the
    pickups and the flag, all inside the sky's frame."""
    theme = THEMES[lv['theme']]
    W, H = PREVIEW_W, PREVIEW_H
    loops = [h for h in hazards if h[0] == 'loop']
    # The frame: from just before the first cliff's wall to just after the last
    # one, and wide enough on the right for the flag's cloth.
    xl, xr = ground[1][0] - 1, ground[-2][0] + 1
    q = (FLAG_W + 0.03) / W
    xr = max(xr, (goal_x - q * xl) / (1 - q))
    inner = [p for p in ground if xl <= p[0] <= xr]
    lo = min(y for _, y in inner)
    hi = max([y for _, y in inner] + [y for _, y in pickups])
    # Room below the deepest pit's floor, and above for the pickups and flag.
    yl, yr = lo - 0.12 * (hi - lo) - 1.5, hi + 0.25 * (hi - lo) + 2.5
    sx, sy = W / (xr - xl), H / (yr - yl)

    def at(x, y):
        return (-W / 2 + (x - xl) * sx, -H / 2 + (y - yl) * sy)

    def fmt(ps):
        return ' '.join(f"{x:.4f},{y:.4f}" for x, y in ps)

    # The ground clipped to the frame at its two ends (cliff walls).
    clipped = [(xl, height_at(ground, xl))] + inner + [(xr, height_at(ground, xr))]
    surface = simplify([at(x, y) for x, y in clipped], 0.0015)
    bottom = [(W / 2, -H / 2), (-W / 2, -H / 2)]
    lines = [f"# Map picture of {lv['name']}: written by tools/make_levels.py from the level's ground.",
             f"rect {theme['sky']} {f(-W / 2)},{f(-H / 2)} {f(W / 2)},{f(H / 2)}"]
    # The surface colour all over, then the fill a stripe lower: the stripe
    # follows the ground into the pits and up the walls.
    lines.append(f"poly {theme['surface']} " + fmt(surface + bottom))
    lines.append(f"poly {theme['fill']} " + fmt([(x, y - SURFACE_BAND) for x, y in surface] + bottom))
    for kind, hx0, hx1, hy, *_ in hazards:
        (ax, ay), (bx, _) = at(hx0, hy), at(hx1, hy)
        if kind == 'pit':
            # The pit's floor, where the run is lost.
            lines.append(f"rect #e74c3c {ax:.4f},{ay - 0.004:.4f} {bx:.4f},{ay + 0.016:.4f}")
        elif kind == 'spikes':
            # Red teeth on the surface over the bed, at least a few of them wide
            # however short the bed is beside the level.
            mid, half = (ax + bx) / 2, max((bx - ax) / 2, SPIKE_MIN_W / 2)
            teeth = max(3, int(round(2 * half / 0.026)))
            w = 2 * half / teeth
            for k in range(teeth):
                x0 = mid - half + k * w
                lines.append(f"poly #7b241c {x0:.4f},{ay:.4f} {x0 + w:.4f},{ay:.4f} {x0 + w / 2:.4f},{ay + SPIKE_H:.4f}")
                lines.append(f"poly #ff5e4d {x0 + w * 0.25:.4f},{ay + 0.003:.4f} {x0 + w * 0.75:.4f},{ay + 0.003:.4f} "
                             f"{x0 + w / 2:.4f},{ay + SPIKE_H - 0.016:.4f}")
    for _, entry, exit_x, y, track in loops:
        # A round track standing on the ground, as tall as the loop is on the
        # stretched heights unless that would reach the next loop.
        r = min((max(p[1] for p in track) - y) / 2 * sy, LOOP_MAX_R)
        cx, cy = at((entry + exit_x) / 2, y)
        cy += r
        lines.append(f"ring {theme['fill']} {cx:.4f},{cy:.4f} {r - SURFACE_BAND / 2:.4f} {SURFACE_BAND * 1.6:.4f}")
        lines.append(f"ring {theme['surface']} {cx:.4f},{cy:.4f} {r:.4f} {SURFACE_BAND:.4f}")
    for x, y in pickups:
        cx, cy = at(x, y)
        lines.append(f"poly #b57a12 {fmt(star_points(cx, cy, STAR_R * 1.25))}")
        lines.append(f"poly #f1c40f {fmt(star_points(cx, cy, STAR_R))}")
    fx, fy = at(goal_x, height_at(ground, goal_x))
    lines.append(f"rect #2c3e50 {fx - 0.006:.4f},{fy:.4f} {fx + 0.006:.4f},{fy + FLAG_H:.4f}")
    # A chequered cloth of 3 x 2 squares.
    cw, ch = FLAG_W / 3, 0.03
    for i in range(3):
        for j in range(2):
            col = '#ffffff' if (i + j) % 2 == 0 else '#1d1b24'
            x0, y0 = fx + 0.006 + i * cw, fy + FLAG_H - (j + 1) * ch
            lines.append(f"rect {col} {x0:.4f},{y0:.4f} {x0 + cw:.4f},{y0 + ch:.4f}")
    check_inside(lv['name'], lines, W, H)
    path = os.path.join(os.path.dirname(__file__), '..', 'assets', 'sprites', f"preview_{lv['name']}.shape")
    with open(path, 'w') as fh:
        fh.write('\n'.join(lines) + '\n')


def check_inside(name, lines, W, H):
    """The picture is fitted to its box by its bounds: anything past the sky's
    frame would shrink the picture and stick out of it."""
    for line in lines[2:]:
        kind, _col, *args = line.split()
        coords = [tuple(float(v) for v in a.split(',')) for a in args if ',' in a]
        reach = float(args[1]) + float(args[2]) / 2 if kind == 'ring' else 0.0
        for x, y in coords:
            if abs(x) + reach > W / 2 + 1e-6 or abs(y) + reach > H / 2 + 1e-6:
                raise SystemExit(f"make_levels.py: the map picture of {name} leaves its frame: {line[:60]}")


def main():
    argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    root = os.path.join(os.path.dirname(__file__), '..', 'assets', 'scenes')
    for lv in LEVELS:
        text, pts = scene(lv)
        with open(os.path.join(root, lv['name'] + '.scene'), 'w') as fh:
            fh.write(text)
        print(f"{lv['name']}: {len(pts)} ground points, {pts[-1][0] - pts[0][0]:.0f} m")


if __name__ == '__main__':
    main()
