#!/usr/bin/env bash
# The update run on 20 companies with 50,000 journal rows each (optimised
# build); prints the run's time and its ratio to copying the installation's
# files, then the seconds of each phase from a second run, timed phase by
# phase, on the copy (the clock reads of that run cost it some time, so the
# run's time above comes from the first run, untimed).
set -euo pipefail
cd "$(dirname "$0")/.."
# KX_BUILD names another optimised build folder to use instead of build/release.
b=${KX_BUILD:-build/release}
[[ -f $b/CMakeCache.txt ]] || cmake --preset release -B "$b" >/dev/null
cmake --build "$b" --target updater mkinstall >/dev/null
work=$(mktemp -d /tmp/kx-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/inst"
mapping=$("$b"/tools/mkinstall/mkinstall "$work/inst" --companies 20 --journal-rows 50000)
bytes=$(du -sb "$work/inst" | cut -f1)
t0=$(date +%s.%N)
cp -r "$work/inst" "$work/copy"
sync
t1=$(date +%s.%N)
env "$mapping" "$b"/updater/updater "$work/inst/DBF" KX >/dev/null
sync
t2=$(date +%s.%N)
awk -v c="$(echo "$t1 - $t0" | bc)" -v r="$(echo "$t2 - $t1" | bc)" -v b="$bytes" 'BEGIN {
  printf "installation: %.1f MB\ncopy of its files: %.2f s\nupdate run: %.2f s\nratio run/copy: %.1f\n", b/1e6, c, r, r/c }'
env UPDATER_DRIVE_X="$work/copy" KX_PHASE_TIMES=1 "$b"/updater/updater "$work/copy/DBF" KX >/dev/null 2>"$work/phase-times"
echo "phases of a second run on the copy, timed phase by phase (its clock reads add to its time):"
cat "$work/phase-times"
