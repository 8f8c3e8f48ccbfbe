#!/usr/bin/env bash
# Sets up and runs build/render_bench: installs X-Moto (the game it is measured
# against), xdotool (to hold X-Moto's gas) and Xvfb when they are missing, builds
# the bench, and runs it on a virtual 1280 x 720 display of its own unless
# DISPLAY is set. Options go to render_bench (--seconds S, --warmup W, --no-xmoto).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
ensure_packages xmoto xdotool xvfb xauth
build="${KNOBBY_BUILD:-build}"
if [ ! -d "$build" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target render_bench render_probe knobby >/dev/null
if [ -n "${DISPLAY:-}" ]; then
    exec "$build/render_bench" "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x720x24" "$build/render_bench" "$@"
