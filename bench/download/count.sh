#!/usr/bin/env bash
# Load-independent figures of the download command beside the curl+rename peer, on the same files
# from the same private nginx on 127.0.0.1: user-space instructions (callgrind) and system calls
# (strace -c) of the whole process, in total and per file.
#
#   bench/download/count.sh [BUILD_DIR] [FILES] [PORT]
#
# FILES files of 4 KiB (2,000 by default) in one folder. Needs nginx, python3, valgrind, strace.
# LAUNCHER_BENCH_DIR (/var/tmp) holds the work folder; LAUNCHER_BENCH_KEEP=1 keeps it, with the
# callgrind profiles (cg.invoke, cg.peer) for callgrind_annotate.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
files=${2:-2000}
port=${3:-$((20000 + $$ % 20000))}
invoke=$build/tools/invoke/launcher-invoke
peer=$build/bench/download/launcher-download-peer
serve=$root/scripts/serve-distribution.sh
for tool in "$invoke" "$peer"; do
    [[ -x $tool ]] || { echo "missing $tool (build the bench targets first)" >&2; exit 1; }
done

work=$(mktemp -d "${LAUNCHER_BENCH_DIR:-/var/tmp}/launcher-download-count.XXXXXX")
cleanup() {
    "$serve" stop "$port" >/dev/null 2>&1 || true
    [[ ${LAUNCHER_BENCH_KEEP:-0} == 1 ]] && echo "kept $work" || rm -rf -- "$work"
}
trap cleanup EXIT

mkdir -p "$work/www/game-files/small"
head -c $((files * 4096)) /dev/urandom | (cd "$work/www/game-files/small" && split -b 4096 -d -a 5 - f)
base=$(LAUNCHER_NGINX_ACCESS_LOG=off "$serve" "$work/www" "$port")
python3 - "$work" "$base" <<'PY'
import json, os, sys
work, base = sys.argv[1:]
names = sorted(os.listdir(os.path.join(work, "www/game-files/small")))
entries = [{"path": f"small\\{n}", "source": "game-files", "size": 4096} for n in names]
with open(os.path.join(work, "call.json"), "w") as out:
    json.dump({"args": {"filesToDownload": entries}}, out)
with open(os.path.join(work, "peer.tmpl"), "w") as out:
    for n in names:
        out.write(f"{base}game-files/small/{n}\tTARGET/{n}\n")
PY

# Every run writes into a folder of its own (see run.sh on removals and inode allocation).
run=0
prepare() { # sets target: a fresh folder with the invoke copy, and the peer's list for it
    run=$((run + 1))
    target=$work/out/$run
    mkdir -p "$target/small"
    cp "$invoke" "$target/"
    sed "s|TARGET|$target/small|" "$work/peer.tmpl" >"$work/peer.list"
}
run_invoke() { # wrapper...
    LAUNCHER_DISTRIBUTION_URL=$base "$@" "$target/launcher-invoke" download_updates "@$work/call.json" \
        >"$work/out.txt"
    tail -1 "$work/out.txt" | grep -q '^ok null' || { echo "launcher-invoke failed" >&2; exit 1; }
}
instructions() { grep -o 'Collected : [0-9]*' "$1" | awk '{print $3}'; }

prepare
run_invoke valgrind --tool=callgrind --callgrind-out-file="$work/cg.invoke" --log-file="$work/vg.invoke"
prepare
valgrind --tool=callgrind --callgrind-out-file="$work/cg.peer" --log-file="$work/vg.peer" \
    "$peer" rename "$work/peer.list" >/dev/null
prepare
run_invoke strace -f -c -o "$work/st.invoke"
prepare
strace -f -c -o "$work/st.peer" "$peer" rename "$work/peer.list" >/dev/null

python3 - "$files" "$(instructions "$work/vg.invoke")" "$(instructions "$work/vg.peer")" \
    "$work/st.invoke" "$work/st.peer" <<'PY'
import sys
files, ei, pi = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
def calls(path):
    out = {}
    for line in open(path):
        parts = line.split()
        if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
            out[parts[-1]] = int(parts[3])
    return out
ec, pc = calls(sys.argv[4]), calls(sys.argv[5])
print(f"{files} files of 4 KiB")
print(f"instructions: launcher-invoke {ei / 1e6:.1f} M ({ei / files / 1e3:.1f} K a file), "
      f"curl+rename {pi / 1e6:.1f} M ({pi / files / 1e3:.1f} K a file), "
      f"difference {(ei - pi) / files / 1e3:.1f} K a file")
print(f"system calls: launcher-invoke {sum(ec.values())}, curl+rename {sum(pc.values())}")
print("  per file (at least 0.5 a file in either):")
for name in sorted(set(ec) | set(pc), key=lambda n: -max(ec.get(n, 0), pc.get(n, 0))):
    e, p = ec.get(name, 0) / files, pc.get(name, 0) / files
    if max(e, p) >= 0.5:
        print(f"    {name:14} launcher-invoke {e:5.2f}  curl+rename {p:5.2f}")
PY
