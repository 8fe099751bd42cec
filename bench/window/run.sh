#!/usr/bin/env bash
# The launcher's window at rest on its start screen beside a bare WebKitGTK window that shows the
# same film full size from the same kind of origin, both on one Xvfb, in interleaved rounds: CPU
# of the process tree over a fixed span at rest (alone and with the display server's), PSS and
# private memory of the tree, and the time from start to the launcher's first request at the
# server vs the bare window's first script message.
#
#   bench/window/run.sh BUILD_DIR [WORK_DIR]
#
# BUILD_DIR holds a built launcher and launcher-window-bare. The launcher talks to its built-in
# address, which must be http://127.0.0.1:PORT/ with PORT free; to keep clear of test runs on the
# default port, measure a build configured with another one, e.g.
#   cmake -S . -B build-bench -G Ninja -DLAUNCHER_DISTRIBUTION_URL=http://127.0.0.1:18457/
#   cmake --build build-bench --target launcher launcher-window-bare launcher-make-distribution
# Knobs (environment): ROUNDS (5), SETTLE (8 s after the window is at rest), SPAN (20 s),
# SHOTS (a folder: a screenshot of each window at the end of each span), KEEP (1 keeps WORK_DIR),
# FIRST_ONLY (1: only the time to the first call and the first message, in short rounds; e.g.
# FIRST_ONLY=1 ROUNDS=15).
set -euo pipefail

if [[ $# -lt 1 ]]; then
    sed -n '2,18p' "$0" >&2
    exit 2
fi
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1")
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/launcher-window-bench.XXXXXX")}
mkdir -p "$work"
work=$(realpath "$work")

for tool in Xvfb nginx python3 import; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool (bash scripts/install-deps.sh)" >&2; exit 2; }
done
launcher=$build/shell/launcher
bare=$build/bench/window/launcher-window-bare
make_distribution=$build/tools/make_distribution/launcher-make-distribution
for exe in "$launcher" "$bare" "$make_distribution"; do
    [[ -x $exe ]] || { echo "build $(basename "$exe") first ($exe)" >&2; exit 2; }
done
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
key_file=$(cache_value LAUNCHER_DOCUMENT_KEY_FILE)
[[ -n $key_file ]] || key_file=$build/document.key
url=$(cache_value LAUNCHER_DISTRIBUTION_URL)
[[ -n $url ]] || url=http://127.0.0.1:8457/
if ! [[ $url =~ ^http://(127\.0\.0\.1|localhost):([0-9]+)/+$ ]]; then
    echo "this launcher talks to $url, not to a server on this machine" >&2
    exit 2
fi
port=${BASH_REMATCH[2]}
film=$(find "$build/frontend-dist/assets" -name 'background-*.mp4' | head -n 1)
[[ -n $film ]] || { echo "the page's film is not in $build/frontend-dist (the page is not built)" >&2; exit 2; }

xvfb_pid=
cleanup() {
    bash "$top/scripts/serve-distribution.sh" stop "$port" >/dev/null 2>&1 || true
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    if [[ ${KEEP:-0} != 1 ]]; then rm -rf "$work"; fi
}
trap cleanup EXIT

rm -rf "$work/distribution" "$work/game"
"$make_distribution" --key-file "$key_file" --out "$work/distribution" --version 1.0.0 \
    --files 6 --size $((1024 * 1024)) --updates 1 --articles >/dev/null
LAUNCHER_NGINX_ACCESS_LOG=msec bash "$top/scripts/serve-distribution.sh" "$work/distribution" "$port" >/dev/null
access_log="${TMPDIR:-/tmp}/launcher-nginx-$(id -u)-$port/logs/access.log"

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 200); do
    [[ -s $display_file ]] && break
    sleep 0.05
done
[[ -s $display_file ]] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$(tr -d '[:space:]' <"$display_file")"
rm -f "$display_file"

mkdir -p "$work/game" "$work/home-launcher" "$work/home-bare"
cp "$launcher" "$work/game/launcher"
[[ -z ${SHOTS:-} ]] || mkdir -p "$SHOTS"

# A first start downloads the files and fills both homes, so that every measured start finds an
# up-to-date folder and a web view that has run before, as a player's does.
python3 - "$work/game" "$display" <<'PY'
import os, subprocess, sys, time
game, display = sys.argv[1], sys.argv[2]
env = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11", NO_AT_BRIDGE="1",
           HOME=f"{game}/../home-launcher", XDG_DATA_HOME=f"{game}/../home-launcher/data",
           XDG_CACHE_HOME=f"{game}/../home-launcher/cache", XDG_CONFIG_HOME=f"{game}/../home-launcher/config")
process = subprocess.Popen([f"{game}/launcher"], cwd=game, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
cache = os.path.join(game, "version-cache.txt")
end = time.monotonic() + 180
while time.monotonic() < end and not (os.path.isfile(cache) and open(cache).read() == "1.0.0"):
    time.sleep(0.1)
process.terminate()
process.wait()
if not os.path.isfile(cache):
    sys.exit("the first start did not download the sample files")
PY

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), launcher $launcher against $url"
python3 "$top/bench/window/measure.py" "$(python3 -c 'import json, sys; print(json.dumps(dict(
    rounds=int(sys.argv[1]), settle=float(sys.argv[2]), span=float(sys.argv[3]), xvfb_pid=int(sys.argv[4]),
    display=sys.argv[5], access_log=sys.argv[6], launcher=sys.argv[7] + "/game/launcher", game=sys.argv[7] + "/game",
    launcher_home=sys.argv[7] + "/home-launcher", bare=sys.argv[8], film=sys.argv[9],
    bare_home=sys.argv[7] + "/home-bare", shots=sys.argv[10], first_only=sys.argv[11] == "1")))' \
    "${ROUNDS:-5}" "${SETTLE:-8}" "${SPAN:-20}" "$xvfb_pid" "$display" "$access_log" "$work" "$bare" \
    "$film" "${SHOTS:-}" "${FIRST_ONLY:-0}")"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
