#!/usr/bin/env bash
# Builds the fuzz targets (CMake with -DLAUNCHER_FUZZ=ON: clang's libFuzzer and sanitizers over the
# program's own libraries) into build-fuzz/ and runs each for a while (seconds, default 180). Not
# part of the test suite.
#   bash bench/fuzz.sh [seconds] [target...]     targets: the fuzz/<name>_fuzz.cpp names
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${1:-180}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in "$top"/fuzz/*_fuzz.cpp; do
        name=$(basename "$source")
        targets+=("${name%_fuzz.cpp}")
    done
fi

mkdir -p "$out"
cmake -S "$top" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="${CC_FUZZ:-clang-14}" -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++-14}" \
    -DLAUNCHER_FUZZ=ON -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_GUI=OFF \
    -DLAUNCHER_BUILD_FRONTEND=OFF >"$out/configure.log" ||
    { cat "$out/configure.log"; exit 1; }
cmake --build "$out" --target "${targets[@]/%/_fuzz}"

for target in "${targets[@]}"; do
    binary="$out/fuzz/${target}_fuzz"
    corpus="$out/corpus/$target"
    mkdir -p "$corpus"
    cp -n "$top/fuzz/seeds/$target"/* "$corpus"/ 2>/dev/null || true
    dict=()
    case $target in records | arguments) dict=(-dict="$top/fuzz/json.dict") ;; esac
    echo "== $target: ${seconds}s"
    (cd "$out" && "$binary" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "${dict[@]}" \
        -artifact_prefix="$out/${target}-" "$corpus" 2>&1 | tee "$out/$target.log" |
        grep -E '^(#[0-9]+ +DONE|==[0-9]+==ERROR|fuzz fault|SUMMARY|stat::number_of_executed_units)' || true)
    if grep -qE '==[0-9]+==ERROR|fuzz fault|runtime error' "$out/$target.log"; then
        echo "!! $target found a fault; see $out/$target.log"
        status=1
    fi
done
exit ${status:-0}
