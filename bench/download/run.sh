#!/usr/bin/env bash
# Download throughput, memory and speed-limit accuracy of the download command against libcurl on
# one reused connection, all measured in this run against the same private nginx on 127.0.0.1.
# The peer that counts writes each file as the engine does: a hidden temporary file beside the
# target, written, synced and renamed over the target. A second peer writes in place and syncs.
#
#   bench/download/run.sh [BUILD_DIR] [PORT]
#
# Sets: about 1 GiB in 1,000 files of 1 MiB (big) and 10,000 files of 4 KiB (small). Limit:
# 5 MiB/s for about 20 s on one 100 MiB file and on 1,000 files of 100 KiB. Needs nginx, python3,
# /usr/bin/time. Environment: LAUNCHER_BENCH_ROUNDS (3), LAUNCHER_BENCH_SETS ("big small"),
# LAUNCHER_BENCH_LIMITS (1; 0 leaves the speed-limit runs out), LAUNCHER_BENCH_DIR (/var/tmp).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
port=${2:-$((20000 + $$ % 20000))}
rounds=${LAUNCHER_BENCH_ROUNDS:-3}
sets=${LAUNCHER_BENCH_SETS:-big small}
limits=${LAUNCHER_BENCH_LIMITS:-1}
invoke=$build/tools/invoke/launcher-invoke
engine=$build/bench/download/launcher-download-bench
peer=$build/bench/download/launcher-download-peer
serve=$root/scripts/serve-distribution.sh
for tool in "$invoke" "$engine" "$peer"; do
    [[ -x $tool ]] || { echo "missing $tool (build the bench targets first)" >&2; exit 1; }
done

# The work folder sits on the disk the game files would go to, not in memory.
work=$(mktemp -d "${LAUNCHER_BENCH_DIR:-/var/tmp}/launcher-download-bench.XXXXXX")
cleanup() {
    "$serve" stop "$port" >/dev/null 2>&1 || true
    rm -rf -- "$work"
}
trap cleanup EXIT

www=$work/www/game-files
mkdir -p "$www/big" "$www/small" "$www/mid" "$www/large"
echo "generating files in $work ..."
if [[ " $sets " == *" big "* ]]; then
    head -c $((1000 * 1048576)) /dev/urandom | (cd "$www/big" && split -b 1048576 -d -a 4 - f)
fi
if [[ " $sets " == *" small "* ]]; then
    head -c $((10000 * 4096)) /dev/urandom | (cd "$www/small" && split -b 4096 -d -a 5 - f)
fi
if [[ $limits == 1 ]]; then
    head -c $((1000 * 102400)) /dev/urandom | (cd "$www/mid" && split -b 102400 -d -a 4 - f)
    head -c $((100 * 1048576)) /dev/urandom >"$www/large/one.bin"
fi

base=$(LAUNCHER_NGINX_ACCESS_LOG=off "$serve" "$work/www" "$port")

# The call object for the engine and the URL list for the peer, for one folder of the server.
make_lists() {
    local set=$1 limit=$2
    python3 - "$www" "$set" "$limit" "$base" "$work" <<'PY'
import json, os, sys
www, name, limit, base, work = sys.argv[1:]
folder = os.path.join(www, name)
files = sorted(os.listdir(folder))
entries = [{"path": f"{name}\\{f}", "source": "game-files",
            "size": os.path.getsize(os.path.join(folder, f))} for f in files]
args = {"filesToDownload": entries}
if limit != "none":
    args["speedLimitMbps"] = float(limit)
with open(os.path.join(work, f"{name}-{limit}.json"), "w") as out:
    json.dump({"args": args}, out)
with open(os.path.join(work, f"{name}.list"), "w") as out:
    for f in files:
        out.write(f"{base}game-files/{name}/{f}\t{work}/peer/{name}/{f}\n")
PY
}

bytes_of() { du -sb "$www/$1" | cut -f1; }

# Runs a program under /usr/bin/time; prints "seconds peak_kib cpu_seconds". The seconds are the
# shell's own clock around it, the same for every program measured; the processor time is user
# and system time together.
timed() {
    local start end
    start=${EPOCHREALTIME/[.,]/}
    /usr/bin/time -f '%M %U %S' -o "$work/time.txt" "$@" >"$work/out.txt"
    end=${EPOCHREALTIME/[.,]/}
    echo "$(((end - start) / 1000000)).$(printf '%06d' $(((end - start) % 1000000)))" \
        "$(awk '{print $1, $2 + $3}' "$work/time.txt")"
}

# Every run of a set writes into a folder of its own, and the folders go only when the set is done:
# on ext4 without a journal a new file's inode is searched past every inode freed in the last
# minutes, so files removed just before a run would slow its creations down, by how many were
# removed and when, not by what the program does.
fresh_folder() { # name -> path
    mkdir -p "$work/out/$1"
    echo "$work/out/$1"
}

# The product's command path: launcher-invoke in a fresh target folder (its launcher directory).
run_invoke() { # set limit run -> "seconds peak_kib cpu_seconds"
    local target t
    target=$(fresh_folder "$1-$2-invoke-$3")
    cp "$invoke" "$target/"
    sync
    t=$(LAUNCHER_DISTRIBUTION_URL=$base timed "$target/launcher-invoke" download_updates "@$work/$1-$2.json")
    grep -q '^ok null' "$work/out.txt" || { echo "launcher-invoke failed:" >&2; tail -3 "$work/out.txt" >&2; exit 1; }
    echo "$t"
}

# The command alone, timed by its own clock (no process start-up).
run_engine() { # set limit -> "seconds peak_kib cpu_seconds"
    local target t
    target=$(fresh_folder "$1-$2-command")
    sync
    t=$(timed "$engine" "$base" "$work/$1-$2.json" "$target")
    echo "$(awk '{print $2}' "$work/out.txt") ${t#* }"
}

run_peer() { # rename|fsync set run [limit_bytes] -> "seconds peak_kib cpu_seconds"
    local target
    target=$(fresh_folder "$2-peer-$1-$3")
    sed "s|\t$work/peer/|\t$target/|" "$work/$2.list" >"$work/peer.list"
    sync
    timed "$peer" "$1" "$work/peer.list" ${4:+"$4"}
}

# The peers and launcher-invoke alternate, so all see the same disk; the best round of each counts
# (other work on the machine only ever slows a round down), and each round's own ratio is shown.
throughput() { # set
    local set=$1 bytes
    bytes=$(bytes_of "$set")
    make_lists "$set" none
    local renames=() fsyncs=() invokes=() r
    # A set of few large files frees few inodes, and its copies would fill the disk: each run's
    # folder goes at once.
    local keep=1
    (($(find "$www/$set" -type f | wc -l) >= 5000)) || keep=0
    for ((r = 0; r < rounds; ++r)); do
        renames+=("$(run_peer rename "$set" "$r")")
        ((keep)) || rm -rf "$work/out"
        invokes+=("$(run_invoke "$set" none "$r")")
        ((keep)) || rm -rf "$work/out"
        fsyncs+=("$(run_peer fsync "$set" "$r")")
        ((keep)) || rm -rf "$work/out"
    done
    local d
    d=$(run_engine "$set" none)
    rm -rf "$work/out"
    python3 - "$set" "$bytes" "$d" "${renames[@]}" -- "${fsyncs[@]}" -- "${invokes[@]}" <<'PY'
import sys
name, b, direct = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rest = sys.argv[4:]
first = rest.index("--")
second = rest.index("--", first + 1)
parse = lambda xs: [tuple(map(float, x.split())) for x in xs]
renames, fsyncs, invokes = parse(rest[:first]), parse(rest[first + 1:second]), parse(rest[second + 1:])
de, dm, _ = map(float, direct.split())
mib = 1048576
best = lambda runs: min(r[0] for r in runs)
def line(label, runs):
    s, m, c = best(runs), max(r[1] for r in runs), min(r[2] for r in runs)
    return f"{label} {b / s / mib:7.1f} MiB/s ({s:6.2f} s, peak {m / 1024:5.1f} MiB, processor {c:5.2f} s)"
print(f"{name:6} {b / mib:7.1f} MiB, best of {len(renames)} rounds:")
print(f"       {line('curl+rename    ', renames)}")
print(f"       {line('launcher-invoke', invokes)}  ratio to curl+rename {best(renames) / best(invokes):5.3f}")
print(f"       {line('curl+fsync     ', fsyncs)}  (in place; launcher-invoke's ratio to it {best(fsyncs) / best(invokes):5.3f})")
print("       per round, curl+rename s / launcher-invoke s = ratio: " +
      "; ".join(f"{p[0]:.2f} / {e[0]:.2f} = {p[0] / e[0]:.3f}" for p, e in zip(renames, invokes)))
print(f"       the command alone, once: {de:.2f} s (peak {dm / 1024:.1f} MiB)")
PY
}

limit_accuracy() { # set
    local set=$1 bytes
    bytes=$(bytes_of "$set")
    make_lists "$set" 5
    local e i p
    e=$(run_engine "$set" 5)
    i=$(run_invoke "$set" 5 0)
    p=$(run_peer rename "$set" 0 $((5 * 1048576)))
    rm -rf "$work/out"
    python3 - "$set" "$bytes" "${e%% *}" "${i%% *}" "${p%% *}" "$(echo "$e" | cut -d' ' -f2)" <<'PY'
import sys
name, b, es, is_, ps, em = sys.argv[1], int(sys.argv[2]), *map(float, sys.argv[3:])
mib = 1048576
def rate(s):
    r = b / s / mib
    return f"{r:6.3f} MiB/s over {s:5.1f} s ({100 * (r - 5) / 5:+6.2f} %)"
print(f"limit 5 MiB/s on {name:5}: command {rate(es)}, peak {em / 1024:5.1f} MiB;"
      f" launcher-invoke {rate(is_)}; curl per-transfer limit {rate(ps)}")
PY
}

echo "server $base, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for set in $sets; do
    throughput "$set"
done
if [[ $limits == 1 ]]; then
    limit_accuracy large
    limit_accuracy mid
fi
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
