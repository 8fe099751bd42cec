#!/usr/bin/env bash
# Cross-builds the Windows form of the launcher's libraries and their unit tests with mingw-w64,
# and runs the tests under Wine:
#
#   bash scripts/build-windows.sh [BUILD_DIR]      (default: build-windows/)
#
# Installs the Debian packages it misses (scripts/packages-windows.txt). The tests' loopback
# server needs cpp-httplib's whole header, which Debian ships only in the package's sources: they
# are fetched once into BUILD_DIR with apt's own client, through source lists of BUILD_DIR's own
# (the machine's apt configuration is left as it is). Wine runs in a prefix inside BUILD_DIR.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$top/build-windows}")
started=$SECONDS

bash "$top/scripts/install-deps.sh" "$top/scripts/packages-windows.txt"
mkdir -p "$build"

# --- cpp-httplib's whole header, from the sources of the installed package's version ---
httplib_dir=$build/cpp-httplib
if [[ ! -f $httplib_dir/httplib.h ]]; then
    apt_dir=$build/apt-source
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" \
        "$apt_dir/download"
    # The machine's own Debian mirrors (not third-party ones), as source entries.
    for list in /etc/apt/sources.list.d/*.sources; do
        if [[ -f $list ]] && grep -q 'debian-archive-keyring' "$list"; then
            sed 's/^Types:.*/Types: deb-src/' "$list" >"$apt_dir/sources.list.d/$(basename "$list")"
        fi
    done
    touch "$apt_dir/sources.list"
    if [[ -f /etc/apt/sources.list ]]; then
        sed -n 's/^deb \(\(\[[^]]*\] \)\?[a-z]*:\/\/[^ ]*debian[^ ]* .*\)/deb-src \1/p' \
            /etc/apt/sources.list >"$apt_dir/sources.list"
    fi
    apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
        -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
        -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
        -o "APT::Sandbox::User=$(id -un)")
    apt-get "${apt_options[@]}" -qq update
    version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)
    (cd "$apt_dir/download" && apt-get "${apt_options[@]}" -qq source --download-only \
        "cpp-httplib=$version")
    # Unpacking applies Debian's own patches to the upstream sources.
    (cd "$apt_dir/download" && dpkg-source -x ./*.dsc sources >/dev/null)
    mkdir -p "$httplib_dir"
    cp "$apt_dir/download/sources/httplib.h" "$httplib_dir/httplib.h"
    rm -rf "$apt_dir"
fi

# --- Wine: a prefix of the build's own, and one process kept alive so that the Wine server
# stays up between the many short test runs ---
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    "$wine" wineboot --init >/dev/null 2>&1
fi
keeper_input=$(mktemp -u "$build/wine-keeper.XXXXXX")
mkfifo "$keeper_input"
"$wine" cmd.exe <"$keeper_input" >/dev/null 2>&1 &
keeper=$!
exec {keeper_fd}>"$keeper_input"
stop_keeper() {
    # End of its input: cmd.exe ends by itself.
    exec {keeper_fd}>&-
    wait "$keeper" 2>/dev/null || true
    rm -f "$keeper_input"
}
trap stop_keeper EXIT

# --- build and test ---
prepared=$SECONDS
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DLAUNCHER_WINEPREFIX="$WINEPREFIX" -DLAUNCHER_HTTPLIB_DIR="$httplib_dir"
cmake --build "$build"
built=$SECONDS
status=0
(cd "$build" && ctest --output-on-failure --timeout 300 -j "$(nproc)") || status=$?
echo "build-windows: $((SECONDS - started)) s in all: $((prepared - started)) s packages, sources" \
    "and Wine prefix, $((built - prepared)) s build, $((SECONDS - built)) s tests"
exit "$status"
