#!/usr/bin/env bash
# Builds the libraries of the browser build from Debian's own source packages
# and prints the folder they are installed in:
#   ${XDG_CACHE_HOME:-~/.cache}/knobby/web-libs/<key>
# where the key names each source package's version and emscripten's version,
# so a second build on the same machine finds them ready and builds nothing.
#
# The sources come through apt with a private sources list (deb-src lines for
# bookworm, bookworm-updates and bookworm-security), kept beside the libraries,
# so the machine's own apt configuration is left as it is. Emscripten's ports
# download their sources at build time and are not used.
#
#   tools/web/libs.sh            build what is missing, print the folder
#   tools/web/libs.sh --key      print the key only
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/env.sh"
knobby_web_env

# The source packages, in build order (SDL2_ttf needs freetype).
sources="libsdl2 freetype libsdl2-ttf box2d bullet sqlite3"
jobs="${KNOBBY_WEB_JOBS:-4}"

root="${XDG_CACHE_HOME:-$HOME/.cache}/knobby/web-libs"
apt_dir="$root/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/sources.list.d"
cat > "$apt_dir/sources.list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
LIST
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "Debug::NoLocking=1"
          -o "APT::Sandbox::User=$(id -un)")
# (apt hands its downloads and signature checks to the user _apt when run as
# root; our folders, and a /tmp that is not open to all, are not that user's.)
mkdir -p "$apt_dir/cache/archives/partial"
if ! ls "$apt_dir/lists/"*Sources* >/dev/null 2>&1; then
    echo "knobby: reading the list of Debian source packages" >&2
    apt-get "${apt_opts[@]}" -q update >&2
fi

# The newest version of each source package in the private lists.
versions=""
for s in $sources; do
    v="$(apt-cache "${apt_opts[@]}" showsrc "$s" 2>/dev/null \
        | awk -v p="$s" '/^Package: /{pkg=$2} /^Version: /{if (pkg==p) print $2}' | sort -V | tail -1)"
    if [ -z "$v" ]; then
        echo "knobby: Debian has no source package $s in bookworm" >&2
        exit 1
    fi
    versions="$versions $s=$v"
done
versions="${versions# }"
script_sum="$(cat "$here/libs.sh" | sha256sum | cut -c1-8)"
key="$(echo "$versions emscripten=$KNOBBY_EMCC_VERSION" | tr ' =+~:' '_-___')-$script_sum"
if [ "${1:-}" = "--key" ]; then
    echo "$key"
    exit 0
fi
prefix="$root/$key"
if [ -f "$prefix/.done" ]; then
    echo "$prefix"
    exit 0
fi

work="$root/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
log="$work/build.log"
echo "knobby: building the browser libraries ($versions, emscripten $KNOBBY_EMCC_VERSION) into $prefix; log in $log" >&2

# fetch NAME=VERSION: the unpacked source folder of one package.
fetch() {
    local package="$1" name="${1%%=*}"
    mkdir -p "$work/src/$name"
    (cd "$work/src/$name" && apt-get "${apt_opts[@]}" -q source --download-only "$package" >>"$log" 2>&1)
    local dsc
    dsc="$(ls "$work/src/$name"/*.dsc | head -1)"
    (cd "$work/src/$name" && dpkg-source --no-check -x "$dsc" tree >>"$log" 2>&1)
    echo "$work/src/$name/tree"
}

# cmake_build NAME SOURCE [CMAKE OPTIONS...]: configured with emcmake, built, installed into the prefix.
cmake_build() {
    local name="$1" src="$2"
    shift 2
    echo "knobby:   $name" >&2
    emcmake cmake -S "$src" -B "$work/build/$name" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF "$@" >>"$log" 2>&1
    cmake --build "$work/build/$name" -j"$jobs" >>"$log" 2>&1
    cmake --install "$work/build/$name" >>"$log" 2>&1
}

trap 'echo "knobby: the browser libraries did not build; see $log" >&2' ERR
for package in $versions; do
    name="${package%%=*}"
    src="$(fetch "$package")"
    case "$name" in
    libsdl2)
        cmake_build SDL2 "$src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON
        ;;
    freetype)
        cmake_build freetype "$src" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
            -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
        ;;
    libsdl2-ttf)
        cmake_build SDL2_ttf "$src" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
            -DSDL2TTF_INSTALL=ON
        ;;
    box2d)
        cmake_build box2d "$src" -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_DOCS=OFF
        ;;
    bullet)
        cmake_build bullet "$src" -DBUILD_BULLET3=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF \
            -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_PYBULLET=OFF \
            -DINSTALL_LIBS=ON -DUSE_GRAPHICAL_BENCHMARK=OFF
        ;;
    sqlite3)
        # The amalgamation is made natively, then compiled for the browser
        # without threads (the page has one).
        echo "knobby:   sqlite3" >&2
        mkdir -p "$work/build/sqlite3"
        (cd "$work/build/sqlite3" && "$src/configure" >>"$log" 2>&1 && make -j"$jobs" sqlite3.c >>"$log" 2>&1)
        emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -c "$work/build/sqlite3/sqlite3.c" \
            -o "$work/build/sqlite3/sqlite3.o" >>"$log" 2>&1
        mkdir -p "$prefix/lib" "$prefix/include"
        emar rcs "$prefix/lib/libsqlite3.a" "$work/build/sqlite3/sqlite3.o"
        cp "$work/build/sqlite3/sqlite3.h" "$work/build/sqlite3/sqlite3ext.h" "$prefix/include/" 2>/dev/null \
            || cp "$work/build/sqlite3/sqlite3.h" "$prefix/include/"
        ;;
    esac
done
trap - ERR
echo "$versions emscripten=$KNOBBY_EMCC_VERSION" > "$prefix/versions"
rm -rf "$work"
touch "$prefix/.done"
echo "$prefix"
