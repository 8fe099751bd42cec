#!/usr/bin/env bash
# Download throughput, memory and speed-limit accuracy of the download command against libcurl on
# one reused connection with an fsync after each file (the same durability), both measured in
# this run against the same private nginx on 127.0.0.1.
#
#   bench/download/run.sh [BUILD_DIR] [PORT]     (LAUNCHER_BENCH_ROUNDS, default 3)
#
# Sets: about 1 GiB in 1,000 files of 1 MiB, and 10,000 files of 4 KiB. Limit: 5 MiB/s for about
# 20 s on one 100 MiB file and on 1,000 files of 100 KiB. Needs nginx, python3, /usr/bin/time.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
port=${2:-$((20000 + $$ % 20000))}
rounds=${LAUNCHER_BENCH_ROUNDS:-3}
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
head -c $((1000 * 1048576)) /dev/urandom | (cd "$www/big" && split -b 1048576 -d -a 4 - f)
head -c $((10000 * 4096)) /dev/urandom | (cd "$www/small" && split -b 4096 -d -a 5 - f)
head -c $((1000 * 102400)) /dev/urandom | (cd "$www/mid" && split -b 102400 -d -a 4 - f)
head -c $((100 * 1048576)) /dev/urandom >"$www/large/one.bin"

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

# Runs a command under /usr/bin/time; prints "seconds peak_kib".
timed() {
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >"$work/out.txt"
    cat "$work/time.txt"
}

# The product's command path: launcher-invoke in a fresh target folder (its launcher directory).
run_invoke() { # set limit -> "seconds peak_kib"
    rm -rf "$work/target"
    mkdir -p "$work/target"
    cp "$invoke" "$work/target/"
    sync
    local t
    t=$(LAUNCHER_DISTRIBUTION_URL=$base timed "$work/target/launcher-invoke" download_updates "@$work/$1-$2.json")
    grep -q '^ok null' "$work/out.txt" || { echo "launcher-invoke failed:" >&2; tail -3 "$work/out.txt" >&2; exit 1; }
    echo "$t"
}

# The command alone, timed by its own clock (no process start-up).
run_engine() { # set limit -> "seconds peak_kib"
    rm -rf "$work/target"
    mkdir -p "$work/target"
    sync
    local t
    t=$(timed "$engine" "$base" "$work/$1-$2.json" "$work/target")
    echo "$(awk '{print $2}' "$work/out.txt") $(echo "$t" | awk '{print $2}')"
}

run_peer() { # set [limit_bytes] -> "seconds peak_kib"
    rm -rf "$work/peer"
    sync
    local start end t
    start=$(date +%s.%N)
    t=$(timed "$peer" "$work/$1.list" ${2:+"$2"})
    end=$(date +%s.%N)
    echo "$(echo "$start $end" | awk '{printf "%.3f", $2 - $1}') $(echo "$t" | awk '{print $2}')"
}

best() { sort -n | head -1; }

# Peer and launcher-invoke alternate, so both see the same disk; the best round of each counts
# (other work on the machine only ever slows a round down).
throughput() { # set
    local set=$1 bytes
    bytes=$(bytes_of "$set")
    make_lists "$set" none
    local peers=() invokes=() r
    for ((r = 0; r < rounds; ++r)); do
        peers+=("$(run_peer "$set")")
        invokes+=("$(run_invoke "$set" none)")
    done
    local d
    d=$(run_engine "$set" none)
    python3 - "$set" "$bytes" "$d" "${peers[@]}" -- "${invokes[@]}" <<'PY'
import sys
name, b, direct = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rest = sys.argv[4:]
cut = rest.index("--")
peers = [tuple(map(float, x.split())) for x in rest[:cut]]
invokes = [tuple(map(float, x.split())) for x in rest[cut + 1:]]
de, dm = map(float, direct.split())
pe, ee = min(p[0] for p in peers), min(e[0] for e in invokes)
pm, em = max(p[1] for p in peers), max(e[1] for e in invokes)
mib = 1048576
print(f"{name:6} {b / mib:7.1f} MiB, best of {len(peers)}: curl+fsync {b / pe / mib:6.1f} MiB/s ({pe:6.2f} s, peak {pm / 1024:5.1f} MiB)"
      f"  launcher-invoke {b / ee / mib:6.1f} MiB/s ({ee:6.2f} s, peak {em / 1024:5.1f} MiB)  ratio {pe / ee:5.3f}")
print(f"       rounds (s): curl+fsync {' '.join(f'{p[0]:.2f}' for p in peers)}; launcher-invoke {' '.join(f'{e[0]:.2f}' for e in invokes)};"
      f" command alone once {de:.2f} (peak {dm / 1024:.1f} MiB)")
PY
}

limit_accuracy() { # set
    local set=$1 bytes
    bytes=$(bytes_of "$set")
    make_lists "$set" 5
    local e i p
    e=$(run_engine "$set" 5)
    i=$(run_invoke "$set" 5)
    p=$(run_peer "$set" $((5 * 1048576)))
    python3 - "$set" "$bytes" "${e% *}" "${i% *}" "${p% *}" "${e#* }" <<'PY'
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

echo "server $base"
throughput big
throughput small
limit_accuracy large
limit_accuracy mid
