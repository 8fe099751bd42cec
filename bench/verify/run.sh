#!/usr/bin/env bash
# Update-check verification against xxhsum -H0 over the same files, in the same run, on one core,
# with a warm page cache. Two sets: a few hundred large files (about 2 GiB) and 10,000 files of
# 4 KiB, where the per-file cost decides.
#
#   bench/verify/run.sh BUILD_DIR [WORK_DIR]
#
# Needs xxhsum, openssl, python3, curl and taskset; serves with nginx when it is installed.
# Knobs (environment): LARGE_FILES (256), LARGE_SIZE (8388608), SMALL_FILES (10000), SMALL_SIZE
# (4096), ROUNDS (3 rounds, each running every tool once in turn; the best run of each tool counts;
# the small set takes three times as many), CORE (0), KEEP (0:
# the generated files are removed at the end; 1 keeps them, and a later run into the same WORK_DIR
# reuses them), SETS ("large small": the sets measured, in that order).
# Each round prints its times and the check's time over the bare loop's (launcher-verify-bench):
# what the check costs beyond reading and hashing the files.
set -euo pipefail

if [[ $# -lt 1 ]]; then
    sed -n '2,15p' "$0" >&2
    exit 2
fi
build=$(realpath "$1")
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/launcher-verify-bench.XXXXXX")}
mkdir -p "$work"
work=$(realpath "$work")
large_files=${LARGE_FILES:-256}
large_size=${LARGE_SIZE:-8388608}
small_files=${SMALL_FILES:-10000}
small_size=${SMALL_SIZE:-4096}
rounds=${ROUNDS:-3}
core=${CORE:-0}
keep=${KEEP:-0}
sets=${SETS:-large small}

for tool in xxhsum openssl python3 curl taskset; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
done
verify_bench="$build/bench/launcher-verify-bench"
[[ -x $verify_bench ]] || { echo "build launcher-verify-bench first ($verify_bench)" >&2; exit 2; }
invoke=$(find "$build" -type f -name launcher-invoke -perm -u+x 2>/dev/null | head -n 1 || true)

server_pid=
server_stop=()
cleanup() {
    if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    if ((${#server_stop[@]})); then "${server_stop[@]}" >/dev/null 2>&1 || true; fi
    if [[ $keep != 1 ]]; then rm -rf "$work"; fi
}
trap cleanup EXIT

echo "generating in $work"
mkdir -p "$work/large/Data" "$work/server/large" "$work/server/small"
[[ " $sets " == *" large "* ]] || large_files=0
for ((i = 0; i < large_files; i++)); do
    f=$(printf '%s/large/Data/part-%03d.MPQ' "$work" "$i")
    [[ -f $f && $(stat -c %s "$f") == "$large_size" ]] || head -c "$large_size" /dev/urandom >"$f"
done
[[ " $sets " == *" small "* ]] && python3 - "$work/small" "$small_files" "$small_size" <<'PY'
import os, sys
root, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(count):
    folder = os.path.join(root, "Interface", f"d{i // 100:03}")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f"f{i % 100:03}.blp")
    if not (os.path.isfile(path) and os.path.getsize(path) == size):
        with open(path, "wb") as out:
            out.write(os.urandom(size))
PY

# The server's key, and its documents: listfile.bf = IV + AES-256-CBC of the JSON list.
head -c 32 /dev/urandom >"$work/key.bin"
key_hex=$(od -An -tx1 -v "$work/key.bin" | tr -d ' \n')
for set in $sets; do
    (cd "$work/$set" && find . -type f \( -name '*.MPQ' -o -name '*.blp' \) | sed 's|^\./||' | sort >"$work/$set.files")
    (cd "$work/$set" && xargs -d "\n" -s 1000000 xxhsum -H0 <"$work/$set.files" >"$work/$set.listing" 2>/dev/null)
    python3 - "$work/$set" "$work/$set.listing" >"$work/$set.json" <<'PY'
import json, os, sys
root, listing = sys.argv[1], sys.argv[2]
entries = []
for line in open(listing):
    digest, path = line.rstrip("\n").split("  ", 1)
    entries.append({"name": os.path.basename(path), "path": path.replace("/", "\\"),
                    "size": os.path.getsize(os.path.join(root, path)),
                    "modified": "2026-01-01T00:00:00Z", "hash": digest, "fileType": "file"})
json.dump({"gameFiles": entries, "updates": []}, sys.stdout)
PY
    iv_hex=$(openssl rand -hex 16)
    {
        python3 -c "import sys; sys.stdout.buffer.write(bytes.fromhex(sys.argv[1]))" "$iv_hex"
        openssl enc -aes-256-cbc -K "$key_hex" -iv "$iv_hex" -in "$work/$set.json"
    } >"$work/server/$set/listfile.bf"
done

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
serve=$(dirname "$0")/../../scripts/serve-distribution.sh
if command -v nginx >/dev/null && [[ -f $serve ]]; then
    # nginx, so that serving the list costs next to nothing beside the verification.
    LAUNCHER_NGINX_ACCESS_LOG=off bash "$serve" "$work/server" "$port" >/dev/null
    server_stop=(bash "$serve" stop "$port")
else
    python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/server" >"$work/server.log" 2>&1 &
    server_pid=$!
fi
for _ in $(seq 100); do
    curl -sf -o /dev/null "http://127.0.0.1:$port/small/listfile.bf" && break
    sleep 0.1
done

# Warm page cache: every file read once more before any timing.
for set in $sets; do
    (cd "$work/$set" && xargs -d '\n' cat <"$work/$set.files" >/dev/null)
done

# Only the tools are timed: the clock is the shell's own (no process per reading) and the version
# cache is removed before the clock starts. xxhsum gets its names through xargs, which passes
# them faster than the shell's own expansion of 10,000 words would.
declare -A best_us last_us
time_once() { # KEY COMMAND...: runs the command once and keeps its time and its best under KEY
    local key=$1 start end took
    shift
    start=${EPOCHREALTIME/[.,]/}
    "$@" >/dev/null
    end=${EPOCHREALTIME/[.,]/}
    took=$((end - start))
    last_us[$key]=$took
    if [[ -z ${best_us[$key]:-} ]] || ((took < best_us[$key])); then best_us[$key]=$took; fi
}
ms() { echo "scale=1; $1 / 1000" | bc -l; }

run_xxhsum() { xargs -d "\n" -s 1000000 taskset -c "$core" xxhsum -H0 <"$work/$1.files" 2>/dev/null; }
run_verify_bench() { taskset -c "$core" "$verify_bench" "$work/$1.listing"; }
run_invoke() {
    LAUNCHER_DISTRIBUTION_URL="http://127.0.0.1:$port/$1/" LAUNCHER_DOCUMENT_KEY_FILE="$work/key.bin" \
        taskset -c "$core" ./launcher-invoke check_for_updates
}

if [[ -n $invoke ]]; then
    for set in $sets; do
        cp "$invoke" "$work/$set/launcher-invoke"
        rm -f "$work/$set/version-cache.txt"
        answer=$(cd "$work/$set" && run_invoke "$set" 2>&1 || true)
        if [[ $answer != *'"upToDate":true'* ]]; then
            echo "launcher-invoke check_for_updates did not answer up to date for $set: ${answer:0:300}" >&2
            exit 1
        fi
    done
else
    echo "launcher-invoke not built: only the verification loop is measured"
fi
for set in $sets; do
    (cd "$work/$set" && "$verify_bench" "$work/$set.listing" >/dev/null) ||
        { echo "launcher-verify-bench found mismatches in $set" >&2; exit 1; }
done

report() { # set bytes rounds
    local set=$1 bytes=$2 n=$3 r x v i
    pushd "$work/$set" >/dev/null
    best_us=()
    # Round by round, so that a slow spell of a shared machine falls on every tool alike.
    for ((r = 0; r < n; r++)); do
        time_once x run_xxhsum "$set"
        time_once v run_verify_bench "$set"
        if [[ -n $invoke ]]; then
            rm -f version-cache.txt
            time_once i run_invoke "$set"
            printf '  %-6s round %2d  xxhsum %7s ms  bare loop %7s ms  check %7s ms  check/bare %.3f\n' \
                "$set" $((r + 1)) "$(ms "${last_us[x]}")" "$(ms "${last_us[v]}")" \
                "$(ms "${last_us[i]}")" "$(echo "${last_us[i]} / ${last_us[v]}" | bc -l)"
        fi
    done
    popd >/dev/null
    x=${best_us[x]} v=${best_us[v]}
    printf '%-6s %6d files %7.1f MiB  xxhsum -H0 %8.1f MB/s\n' "$set" "$(wc -l <"$work/$set.files")" \
        "$(echo "$bytes / 1048576" | bc -l)" "$(echo "$bytes / $x" | bc -l)"
    printf '       launcher-verify-bench %8.1f MB/s  ratio to xxhsum %.3f\n' \
        "$(echo "$bytes / $v" | bc -l)" "$(echo "$x / $v" | bc -l)"
    if [[ -n $invoke ]]; then
        i=${best_us[i]}
        printf '       launcher-invoke check_for_updates %8.1f MB/s  ratio to xxhsum %.3f\n' \
            "$(echo "$bytes / $i" | bc -l)" "$(echo "$x / $i" | bc -l)"
        printf '       check/bare loop, best of each: %.3f (%s ms over %s ms)\n' \
            "$(echo "$i / $v" | bc -l)" "$(ms "$i")" "$(ms "$v")"
    fi
}

echo "core $core, best of $rounds rounds ($((3 * rounds)) for the small files), warm page cache, load: $(cut -d' ' -f1-3 /proc/loadavg)"
for set in $sets; do
    case $set in
    large) report large $((large_files * large_size)) "$rounds" ;;
    small) report small $((small_files * small_size)) $((3 * rounds)) ;;
    *) echo "unknown set: $set" >&2; exit 2 ;;
    esac
done
