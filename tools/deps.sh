# Debian packages the game needs, and the one place that installs them.
# Sourced by ./play and ./test.

KNOBBY_RUN_PACKAGES="build-essential cmake pkg-config libbox2d-dev libbullet-dev libsdl2-dev libsdl2-ttf-dev libepoxy-dev
  libopenal-dev libsqlite3-dev libfontconfig-dev libglm-dev fonts-wqy-microhei fonts-dejavu-core"
KNOBBY_TEST_PACKAGES="googletest libgtest-dev libgmock-dev libbenchmark-dev glslang-tools"
# ./test --fuzz: clang with libFuzzer and its sanitizer runtimes.
KNOBBY_FUZZ_PACKAGES="clang libclang-rt-14-dev"
# ./play --web and ./test --web: emscripten (with Debian's acorn for its node),
# dpkg-dev to unpack the libraries' source packages, tcl to make SQLite's
# amalgamation, Python to serve the page, chromium for the browser tests (and
# npm, see ensure_web_packages).
KNOBBY_WEB_PACKAGES="emscripten node-acorn dpkg-dev tcl python3 chromium"

# ensure_packages PKG...: installs what is missing when root, otherwise prints the
# one apt-get line to run and fails.
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "knobby: installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}"
    else
        echo "knobby: missing Debian packages. Run:"
        echo "  sudo apt-get install -y ${missing[*]}"
        return 1
    fi
}

# ensure_web_packages: the browser build's packages, and npm for the browser
# tests unless the machine's node brings its own (a node from elsewhere
# conflicts with Debian's npm package).
ensure_web_packages() {
    # shellcheck disable=SC2086
    ensure_packages $KNOBBY_RUN_PACKAGES $KNOBBY_WEB_PACKAGES || return 1
    command -v npm >/dev/null 2>&1 || ensure_packages npm
}
