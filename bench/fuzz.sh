#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and sanitizers into build-fuzz/ and runs each for
# a while (seconds, default 180). Not part of the test suite.
#   bash bench/fuzz.sh [seconds] [target...]     targets: decrypt records listed_path
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${1:-180}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(decrypt records listed_path)

cxx=${CXX_FUZZ:-clang++-14}
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined
       -fno-sanitize-recover=undefined -I"$top")
mkdir -p "$out/obj"

# The code under test, built once with coverage for the fuzzer.
sources=(distribution/decrypt.cpp distribution/json_reader.cpp distribution/printable.cpp
         distribution/records.cpp
         update/listed_path.cpp support/text.cpp support/json_write.cpp
         platform/http_status.cpp platform/curl/http_client.cpp)
objects=()
for source in "${sources[@]}"; do
    object="$out/obj/$(echo "$source" | tr / _).o"
    if [ ! -f "$object" ] || [ "$top/$source" -nt "$object" ]; then
        "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$top/$source" -o "$object"
    fi
    objects+=("$object")
done
# The lower-case table that support/text.cpp uses, generated as the build generates it.
python3 "$top/tools/unicode/lower_case_table.py" "${UNICODE_DATA_DIR:-/usr/share/unicode}" \
    "$out/lower_case_table.cpp"
"$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$out/lower_case_table.cpp" \
    -o "$out/obj/lower_case_table.o"
objects+=("$out/obj/lower_case_table.o")

for target in "${targets[@]}"; do
    binary="$out/${target}_fuzz"
    "$cxx" "${flags[@]}" -fsanitize=fuzzer "$top/fuzz/${target}_fuzz.cpp" "${objects[@]}" \
        -lfmt -lcurl -lcrypto -o "$binary"
    corpus="$out/corpus/$target"
    mkdir -p "$corpus"
    cp -n "$top/fuzz/seeds/$target"/* "$corpus"/ 2>/dev/null || true
    dict=()
    [ "$target" = records ] && dict=(-dict="$top/fuzz/json.dict")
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
