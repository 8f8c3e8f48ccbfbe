#!/usr/bin/env bash
# Builds the browser version into build-web/ (knobby.js, knobby.wasm,
# knobby.data, index.html): the libraries first when the cache has none for
# these versions (tools/web/libs.sh), then the game.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tools/web/env.sh
knobby_web_env
libs="$(tools/web/libs.sh)"
jobs="${KNOBBY_WEB_JOBS:-4}"
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DKNOBBY_WEB_LIBS="$libs" \
    ${KNOBBY_WEB_CMAKE_ARGS:-} >/dev/null
cmake --build build-web -j"$jobs" --target knobby
