#!/usr/bin/env bash
# Runs one Windows test program under Wine, in the build's own prefix (ctest's and test
# discovery's emulator):
#
#   bash scripts/wine-test.sh WINE_LOADER WINEPREFIX PROGRAM [ARGUMENT...]
#
# On a loaded machine Wine now and then ends a process before any code of the program's own has
# run, with status 1 and no output (about one start in several hundred, a dozen at a time). The
# test programs leave a mark as the first act of main(); a run that ends with status 1 and no
# mark never started, and is started again, twice at most. Any other end counts as it is.
set -u
wine=$1
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
shift 2
mark=$(mktemp -u "${TMPDIR:-/tmp}/wine-test.XXXXXXXX")
trap 'rm -f "$mark"' EXIT
# Wine's drive Z: is the Linux root.
export LAUNCHER_TEST_STARTED="Z:$mark"
for attempt in 1 2 3; do
    "$wine" "$@"
    status=$?
    if [[ $status -ne 1 || -e $mark ]]; then
        exit "$status"
    fi
    echo "wine-test: Wine ended $(basename "$1") before it started (status 1, attempt $attempt)" >&2
done
exit "$status"
