#!/usr/bin/env bash
# Builds the launcher and starts it in a sample game folder against a local sample distribution
# served by nginx on the launcher's built-in address (http://127.0.0.1:8457/ unless the build was
# configured otherwise). nginx (and Xvfb, when this script had to start one) stop when the
# launcher exits.
#
# Environment: LAUNCHER_BUILD_DIR (default build/), LAUNCHER_JOBS (parallel build jobs).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/install-deps.sh

build=${LAUNCHER_BUILD_DIR:-$top/build}
cmake -S . -B "$build" -G Ninja
cmake --build "$build" --parallel "${LAUNCHER_JOBS:-$(nproc)}"

cache_value() {
    sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}

launcher_exe=$build/shell/launcher
make_distribution=$build/tools/make_distribution/launcher-make-distribution
for exe in "$launcher_exe" "$make_distribution"; do
    if [[ ! -x $exe ]]; then
        echo "run: $exe was not built" >&2
        exit 1
    fi
done

key_file=$(cache_value LAUNCHER_DOCUMENT_KEY_FILE)
[[ -n $key_file ]] || key_file=$build/document.key
url=$(cache_value LAUNCHER_DISTRIBUTION_URL)
[[ -n $url ]] || url=http://127.0.0.1:8457/

distribution=$build/sample-distribution
game=$build/sample-game
rm -rf "$distribution"
# Content is fixed by the seed, so a game folder from an earlier run stays valid.
"$make_distribution" --key-file "$key_file" --out "$distribution" --version 1.0.0 \
    --files 12 --size $((4 * 1024 * 1024)) --updates 2 --articles

started_nginx_port=""
xvfb_pid=""
cleanup() {
    if [[ -n $started_nginx_port ]]; then
        bash "$top/scripts/serve-distribution.sh" stop "$started_nginx_port" || true
    fi
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ $url =~ ^http://(127\.0\.0\.1|localhost):([0-9]+)/+$ ]]; then
    port=${BASH_REMATCH[2]}
    bash "$top/scripts/serve-distribution.sh" "$distribution" "$port"
    started_nginx_port=$port
else
    echo "run: this build talks to $url, not to a local server; the sample distribution is not served"
fi

mkdir -p "$game"
cp -f "$launcher_exe" "$game/launcher"
# The game itself is not part of this project: a stand-in that notes when PLAY started it.
cat >"$game/Wow.exe" <<'EOF'
#!/bin/sh
echo "$(date -u '+%Y-%m-%d %H:%M:%S UTC') Wow.exe started in $(pwd)" >>wow-started.log
echo "Wow.exe (stand-in) started in $(pwd)"
EOF
chmod +x "$game/Wow.exe"

if [[ -z ${DISPLAY:-} ]]; then
    echo "run: no DISPLAY is set; starting a virtual display (Xvfb), the window will not be visible"
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" 2>"$build/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [[ -s $display_file ]] && break
        sleep 0.05
    done
    if [[ ! -s $display_file ]]; then
        echo "run: Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
    rm -f "$display_file"
fi

echo "run: starting $game/launcher on display $DISPLAY"
cd "$game"
status=0
./launcher || status=$?
echo "run: the launcher exited with status $status"
exit "$status"
