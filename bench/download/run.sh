#!/usr/bin/env bash
# Download throughput, memory and speed-limit accuracy of the download command against libcurl on
# one reused connection with an fsync after each file (the same durability), both measured in
# this run against the same private nginx on 127.0.0.1.
#
#   bench/download/run.sh [BUILD_DIR] [PORT]
#
# Sets: about 1 GiB in 1,000 files of 1 MiB, and 10,000 files of 4 KiB. Limit: 5 MiB/s for about
# 20 s on one 100 MiB file and on 1,000 files of 100 KiB. Needs nginx, python3, /usr/bin/time.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
port=${2:-$((20000 + $$ % 20000))}
engine=$build/bench/download/launcher-download-bench
peer=$build/bench/download/launcher-download-peer
serve=$root/scripts/serve-distribution.sh
for tool in "$engine" "$peer"; do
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

run_engine() { # set limit -> "seconds peak_kib"
    rm -rf "$work/target"
    mkdir -p "$work/target"
    sync
    local t
    t=$(timed "$engine" "$base" "$work/$1-$2.json" "$work/target")
    # The engine's own clock (the command alone), with the process's peak memory.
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

throughput() { # name set
    local set=$1 bytes
    bytes=$(bytes_of "$set")
    make_lists "$set" none
    local e1 p1 e2 p2
    p1=$(run_peer "$set"); e1=$(run_engine "$set" none)
    p2=$(run_peer "$set"); e2=$(run_engine "$set" none)
    local pe ee pm em
    pe=$(printf '%s\n%s\n' "${p1% *}" "${p2% *}" | best)
    ee=$(printf '%s\n%s\n' "${e1% *}" "${e2% *}" | best)
    pm=$(printf '%s\n%s\n' "${p1#* }" "${p2#* }" | sort -n | tail -1)
    em=$(printf '%s\n%s\n' "${e1#* }" "${e2#* }" | sort -n | tail -1)
    python3 - "$set" "$bytes" "$pe" "$ee" "$pm" "$em" <<'PY'
import sys
name, b, pe, ee, pm, em = sys.argv[1], int(sys.argv[2]), *map(float, sys.argv[3:])
mib = 1048576
print(f"{name:6} {b / mib:8.1f} MiB  curl+fsync {b / pe / mib:7.1f} MiB/s ({pe:6.2f} s, peak {pm / 1024:5.1f} MiB)"
      f"  engine {b / ee / mib:7.1f} MiB/s ({ee:6.2f} s, peak {em / 1024:5.1f} MiB)  ratio {pe / ee:5.3f}")
PY
}

limit_accuracy() { # set
    local set=$1 bytes
    bytes=$(bytes_of "$set")
    make_lists "$set" 5
    local e p
    e=$(run_engine "$set" 5)
    p=$(run_peer "$set" $((5 * 1048576)))
    python3 - "$set" "$bytes" "${e% *}" "${p% *}" "${e#* }" <<'PY'
import sys
name, b, es, ps, em = sys.argv[1], int(sys.argv[2]), *map(float, sys.argv[3:])
mib = 1048576
rate = b / es / mib
print(f"limit 5 MiB/s on {name:5}: engine {rate:6.3f} MiB/s over {es:5.1f} s (error {100 * (rate - 5) / 5:+6.2f} %,"
      f" peak {em / 1024:5.1f} MiB);  curl per-transfer limit {b / ps / mib:6.3f} MiB/s over {ps:5.1f} s")
PY
}

echo "server $base"
throughput big
throughput small
limit_accuracy large
limit_accuracy mid
