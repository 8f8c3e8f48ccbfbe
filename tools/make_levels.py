#!/usr/bin/env python3
"""Writes the Ride level scenes (assets/scenes/levelN.scene) from the table below.

Each level names its ground profile (see terrain.py), its theme and where the
bike starts; everything shared (bike, rider, interface) comes from prefabs.
Run from the repository root: tools/make_levels.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import terrain  # noqa: E402

THEMES = {
    'meadow': dict(sky='#8fd3f4', fill='#7a5230', surface='#5cb83a', backdrop=['bg_clouds', 'bg_mountains', 'bg_hills', 'bg_trees']),
}

LEVELS = [
    dict(name='level1', title='Level 1', theme='meadow',
         ground='flat 25; bumps 12 3 0.2; slope 30 2.5; flat 10; slope 24 -2; hill 24 1.5; flat 10; '
                'bumps 24 6 0.25; slope 36 4; flat 12; slope 30 -4.5; flat 14; hill 30 2; flat 12; slope 20 1; flat 30'),
]

SCENE = """# {title}: written by tools/make_levels.py; edit the table there, not this file.
object Level
  component Lvlname
object "Main Camera" tag=MainCamera pos=0,1,-10
  component Camera size=5.5 background={sky}
  component CameraController target=Vehicle
{backdrop}object Ground
  component ChainCollider2D friction=1.6 points={points}
  component TerrainRenderer fill={fill} surface={surface} surfaceWidth=0.35 depth=12 order=0 points={points}
object Finish pos={finish_x},{finish_y}
  component SpriteRenderer sprite=flag order=3
object Vehicle prefab=bike pos={start_x},{start_y}
object InGame prefab=ride_hud
  set HudTop/LevelName TextLabel.text="{title}"
"""


def backdrop(theme):
    # Until the parallax backdrop arrives, the layers ride with the camera.
    out = []
    for i, layer in enumerate(theme['backdrop']):
        out.append(f"  object Layer{i} pos=0,-1,10\n    component SpriteRenderer sprite={layer} order={-40 + i * 10}\n")
    return ''.join(out)


def main():
    root = os.path.join(os.path.dirname(__file__), '..', 'assets', 'scenes')
    for lv in LEVELS:
        pts = terrain.build(lv['ground'])
        # Cliffs at both ends keep the bike in the level and fill the view there.
        (x0, y0), (x1, y1) = pts[0], pts[-1]
        pts = [(x0 - 30, y0 + 9), (x0 - 7, y0 + 9), (x0 - 4, y0 + 6)] + pts + \
              [(x1 + 4, y1 + 6), (x1 + 7, y1 + 9), (x1 + 30, y1 + 9)]
        theme = THEMES[lv['theme']]
        text = SCENE.format(
            title=lv['title'], sky=theme['sky'], fill=theme['fill'], surface=theme['surface'],
            backdrop=backdrop(theme),
            points=terrain.fmt(pts), finish_x=f"{pts[-4][0] - 12:.2f}", finish_y=f"{pts[-4][1]:.2f}",
            start_x='-14', start_y=f"{pts[3][1] + 0.9:.2f}")
        with open(os.path.join(root, lv['name'] + '.scene'), 'w') as f:
            f.write(text)
        print(f"{lv['name']}: {len(pts)} ground points, {pts[-1][0] - pts[0][0]:.0f} m")


if __name__ == '__main__':
    main()
