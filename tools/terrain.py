#!/usr/bin/env python3
"""Ground profiles for Ride levels.

A profile is a list of pieces laid end to end from a start point; the tool
prints the surface as a scene 'points=' value (x,y;x,y;...) that both the
ground's ChainCollider2D and its TerrainRenderer use.

Pieces (lengths and heights in metres):
  flat L                 level ground
  slope L H              straight rise (H > 0) or fall (H < 0), eased at both ends
  bumps L N A            N smooth bumps of height A
  hill L H               a rounded hill of height H
  step L H               a sharp rise or drop over L (a kicker or a ledge)
  kick L H               a take-off ramp: rises H over L, then drops straight back
  gap W D                a pit W wide and D deep with steep walls (a loss at its bottom)
  spikes W               W of level ground covered in spikes (touching them loses)
  loop R                 a loop-the-loop of radius R on 12 m of level ground; the
                         track curls up from the ground, over the top and back
                         down 2.5 m further on, so the way out passes the way in

build() returns the surface points and the features ('pit', 'spikes', 'kick' or
'loop', x0, x1, y); a loop also brings its track's points.

build() returns the surface points and the features ('pit', 'spikes' or 'kick', x0, x1, y).

Example: terrain.py "flat 20; slope 30 6; bumps 20 4 0.5" --start -20,0 --step 0.5
"""
import argparse
import math


def build(desc, start=(-20.0, 0.0), step=0.5, features=None):
    x, y = start
    pts = [(x, y)]
    if features is None:
        features = []

    def add(fn, length):
        nonlocal x, y
        n = max(1, int(math.ceil(length / step)))
        x0, y0 = x, y
        for i in range(1, n + 1):
            t = i / n
            pts.append((x0 + length * t, y0 + fn(t)))
        x, y = pts[-1]

    for piece in [p.strip() for p in desc.split(';') if p.strip()]:
        w = piece.split()
        kind, args = w[0], [float(a) for a in w[1:]]
        if kind == 'flat':
            add(lambda t: 0.0, args[0])
        elif kind == 'slope':
            L, H = args
            add(lambda t, H=H: H * (t - math.sin(2 * math.pi * t) / (2 * math.pi)), L)
        elif kind == 'bumps':
            L, N, A = args
            add(lambda t, N=N, A=A: A * 0.5 * (1 - math.cos(2 * math.pi * N * t)), L)
        elif kind == 'hill':
            L, H = args
            add(lambda t, H=H: H * math.sin(math.pi * t) ** 2, L)
        elif kind == 'step':
            L, H = args
            add(lambda t, H=H: H * t, L)
        elif kind == 'kick':
            L, H = args
            kx = x
            add(lambda t, H=H: H * t * t, L)
            features.append(('kick', kx, x, y))
            pts.append((x + 0.3, y - H))
            x, y = pts[-1]
        elif kind == 'gap':
            W, D = args
            x0, y0 = x, y
            pts.extend([(x0 + 0.3, y0 - D), (x0 + 0.3 + W, y0 - D), (x0 + 0.6 + W, y0)])
            features.append(('pit', x0 + 0.3, x0 + 0.3 + W, y0 - D))
            x, y = pts[-1]
        elif kind == 'loop':
            R = args[0]
            entry, shift = x + 4.0, 3.0
            track = []
            n = 96
            for i in range(n + 1):
                t = i / n
                a = math.radians(-90 + 360 * t)
                cx = entry + shift * t
                track.append((cx + R * math.cos(a), y + R + R * math.sin(a)))
            features.append(('loop', entry, entry + shift, y, track))
            add(lambda t: 0.0, 12.0)
        elif kind == 'spikes':
            W = args[0]
            features.append(('spikes', x, x + W, y))
            add(lambda t: 0.0, W)
        else:
            raise SystemExit(f"terrain.py: unknown piece '{kind}' in '{piece}'")
    return pts


def fmt(pts):
    def f(v):
        s = f"{v:.2f}".rstrip('0').rstrip('.')
        return '0' if s in ('-0', '') else s
    return ';'.join(f"{f(px)},{f(py)}" for px, py in pts)


def point(text):
    try:
        x, y = (float(v) for v in text.split(','))
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not X,Y")
    return (x, y)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('profile', help='the pieces, separated by ";"')
    parser.add_argument('--start', type=point, default=(-20.0, 0.0), metavar='X,Y',
                        help='where the profile begins (default: -20,0)')
    parser.add_argument('--step', type=float, default=0.5, help='spacing of the points in metres (default: 0.5)')
    args = parser.parse_args()
    if not args.step > 0:
        parser.error(f"--step must be above 0, not {args.step}")
    # A piece with the wrong numbers is a bad argument like any other.
    try:
        pts = build(args.profile, args.start, args.step)
    except (ValueError, IndexError) as e:
        parser.error(f"bad profile '{args.profile}': {e}")
    except SystemExit as e:
        parser.error(str(e.code).removeprefix('terrain.py: '))
    print(fmt(pts))


if __name__ == '__main__':
    main()
