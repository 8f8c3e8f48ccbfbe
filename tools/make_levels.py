#!/usr/bin/env python3
"""Writes the Ride level scenes (assets/scenes/levelN.scene) from the table below.

Each level names its ground profile (see terrain.py), its theme, where its
three pickups float (x in metres), its leaderboard and the scene its "next
level" button loads. Everything shared (bike, rider, interface, panels) comes
from prefabs. Run from the repository root: tools/make_levels.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import terrain  # noqa: E402

# Backdrop layers, far to near: (sprite, parallax factor, y). A factor near 1
# keeps a layer almost fixed on screen (far away); lower ones drift by faster.
THEMES = {
    'meadow': dict(sky='#8fd3f4', fill='#7a5230', surface='#5cb83a',
                   layers=[('bg_clouds', 0.95, 1.5), ('bg_mountains', 0.85, 1.5), ('bg_hills', 0.7, 1.8), ('bg_trees', 0.5, 1.6)]),
}

LEVELS = [
    dict(name='level1', title='Level 1', theme='meadow', next='level2', board='KNOBBYLEADERBD0001',
         pickups=[60, 150, 260], checkpoint=180,
         ground='flat 25; bumps 12 3 0.2; slope 30 2.5; flat 10; slope 24 -2; hill 24 1.5; flat 10; '
                'bumps 24 6 0.25; slope 36 4; flat 12; slope 30 -4.5; flat 14; hill 30 2; flat 12; slope 20 1; flat 30'),
]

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


def scene(lv):
    theme = THEMES[lv['theme']]
    ground = terrain.build(lv['ground'])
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
    out.append(f"object \"Main Camera\" tag=MainCamera pos={f(start_x)},{f(start_y + 1)},-10\n"
               f"  component Camera size=5.5 background={theme['sky']}\n"
               f"  component CameraController target=Vehicle\n"
               f"  component ParallaxCamera\n"
               f"  component Fading\n")
    out.append(backdrop(theme, start_x, y0, x1 - x0))
    out.append(f"object Ground\n  component ChainCollider2D friction=1.6 points={points}\n"
               f"  component TerrainRenderer fill={theme['fill']} surface={theme['surface']} surfaceWidth=0.35 depth=12 order=0\n"
               f"    points={points}\n")
    out.append(f"object LossTrigger\n  component ChainCollider2D isTrigger=true points={strip}\n"
               f"  component AudioSource clip=lose\n"
               f"  component EndGame End=LosePanel InGame=InGame Player=Vehicle StartTimerText=StartTimerText\n")
    out.append(f"object CrashTrigger\n  component ChainCollider2D isTrigger=true points={strip}\n"
               f"  component AudioSource clip=crash\n  component crash\n")
    for i, x in enumerate(lv['pickups'], 1):
        out.append(pickup(i, x, height_at(pts, x) + 1.1))
    cx = lv['checkpoint']
    out.append(f"object Checkpoint pos={f(cx)},{f(height_at(pts, cx) + 2)}\n"
               f"  component BoxCollider2D isTrigger=true size=0.6,6\n  component NextLevel\n")
    gy = height_at(pts, goal_x)
    out.append(f"object Goal pos={f(goal_x)},{f(gy)}\n"
               f"  component BoxCollider2D isTrigger=true size=1,8 offset=0,3\n"
               f"  component AudioSource clip=win\n"
               f"  component Goal EndGame=WinPanel InGame=InGame player=Vehicle\n"
               f"  object Flag\n    component SpriteRenderer sprite=flag order=3\n")
    out.append(f"object Vehicle prefab=bike pos={f(start_x)},{f(start_y)}\n")
    # Panels before the interface and the back key last: with every screen button
    # keeping its own pause flag, this order lets each Escape press toggle the pause.
    out.append("object Panels prefab=ride_panels\n"
               f"  set WinPanel/RunTime Scoreshow.leaderboard={lv['board']}\n"
               f"  set WinPanel/nextlevel main.nextlevelloader13={lv['next']}\n")
    out.append(f"object InGame prefab=ride_hud\n  set HudTop/LevelName TextLabel.text=\"{lv['title']}\"\n")
    out.append("object Back\n  component main Pause=PausePanel InGame=InGame\n")
    return ''.join(out), pts


def main():
    root = os.path.join(os.path.dirname(__file__), '..', 'assets', 'scenes')
    for lv in LEVELS:
        text, pts = scene(lv)
        with open(os.path.join(root, lv['name'] + '.scene'), 'w') as fh:
            fh.write(text)
        print(f"{lv['name']}: {len(pts)} ground points, {pts[-1][0] - pts[0][0]:.0f} m")


if __name__ == '__main__':
    main()
