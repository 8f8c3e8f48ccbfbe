# The emscripten environment of the browser build. Sourced by tools/web/libs.sh,
# tools/web/build.sh, ./play --web and ./test --web.
#
# Debian's emscripten keeps its build cache read-only in its share folder: the
# build works on a copy of it (EM_CACHE) that emscripten may add to. Its node
# finds Debian's acorn only through NODE_PATH.

knobby_web_env() {
    local share=/usr/share/emscripten
    if [ ! -d "$share/cache" ]; then
        echo "knobby: emscripten is not installed ($share/cache is missing)" >&2
        return 1
    fi
    local cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/knobby"
    export EM_CACHE="$cache_root/em-cache"
    if [ ! -f "$EM_CACHE/.copied" ]; then
        rm -rf "$EM_CACHE"
        mkdir -p "$EM_CACHE"
        cp -a "$share/cache/." "$EM_CACHE/"
        touch "$EM_CACHE/.copied"
    fi
    export EM_FROZEN_CACHE=
    local acorn
    acorn="$(dpkg -L node-acorn 2>/dev/null | grep -m1 '/acorn$' || true)"
    export NODE_PATH="${acorn%/acorn}${NODE_PATH:+:$NODE_PATH}"
    KNOBBY_EMCC_VERSION="$(emcc -dumpversion 2>/dev/null)"
    export KNOBBY_EMCC_VERSION
}
