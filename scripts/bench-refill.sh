#!/usr/bin/env bash
# `dbftool refill` of the reference journal (six tags: unique, FOR,
# descending; a memo file) from a generated journal of RECORDS records
# (1,000,000 unless given), optimised build; prints the refill's seconds,
# records/s, peak memory and the ratio to copying the result's files, then
# the seconds of each phase from a second refill timed phase by phase (the
# clock reads of that run cost it some time, so the figures above come from
# the first run, untimed).
#   scripts/bench-refill.sh [RECORDS]
set -euo pipefail
cd "$(dirname "$0")/.."
b=${KX_BUILD:-build/release}
[[ -f $b/CMakeCache.txt ]] || cmake --preset release -B "$b" >/dev/null
cmake --build "$b" --target dbftool -j2 >/dev/null
ref=../shared/fixtures/reference-tables
n=${1:-1000000}
work=$(mktemp -d /tmp/kx-bench-refill.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 tests/tables/bench/journal_source.py "$ref/Journal.dbf" "$work/source" "$n"
for e in dbf cdx fpt; do cp "$ref/Journal.$e" "$work/Journal.$e"; chmod u+w "$work/Journal.$e"; done
/usr/bin/time -f '%e %M' -o "$work/time" "$b/tools/dbftool/dbftool" refill "$work/Journal" "$work/source" >"$work/out"
read -r secs kb <"$work/time"
t0=$(date +%s.%N)
mkdir "$work/copy" && cp "$work"/Journal.* "$work/copy/"
t1=$(date +%s.%N)
"$b/tools/dbftool/dbftool" check "$work/Journal" >/dev/null
awk -v s="$secs" -v kb="$kb" -v c="$(echo "$t1 - $t0" | bc)" -v out="$(cat "$work/out")" 'BEGIN {
  split(out, w, " "); printf "refill: %s, %.2f s, %.0f records/s, peak %.0f MB\ncopy of its DBF, CDX and FPT: %.2f s\nratio refill/copy: %.1f\n", out, s, w[1]/s, kb/1024, c, s/c }'
# The same refill again, timed phase by phase.
mkdir "$work/phases"
for e in dbf cdx fpt; do cp "$ref/Journal.$e" "$work/phases/Journal.$e"; chmod u+w "$work/phases/Journal.$e"; done
KX_PHASE_TIMES=1 "$b/tools/dbftool/dbftool" refill "$work/phases/Journal" "$work/source" >/dev/null 2>"$work/phase-times"
echo "phases of a second refill, timed phase by phase (its clock reads add to its time):"
cat "$work/phase-times"
