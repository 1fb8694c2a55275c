#!/usr/bin/env bash
# The framework sample from start to end on Linux, without a terminal (every
# question takes its box's default answer): the work table ordered by name,
# the reused Clientes back on its record, the work table's files gone, the
# user's colour record made, and the user marked as no longer working.
#   fwsample_test.sh FWSAMPLE DBFTOOL
set -euo pipefail
fwsample=$1 dbftool=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$("$fwsample" "$dir" </dev/null 2>"$dir/err.txt") || fail "exit code $?"
grep -q "^  0012  ALMACENES RUIZ" <<<"$out" || fail "the work table is not in name order: $out"
[[ $(grep -c "^  00" <<<"$out") == 24 ]] || fail "the lists do not show the 12 customers twice: $out"
grep -q "Clientes1 vuelve al registro 5; la tabla de trabajo ya no existe" <<<"$out" || fail "view close: $out"
ls "$dir" | grep -qi '^trabajo' && fail "work table files left: $(ls "$dir")"
grep -q "Desea finalizar" "$dir/err.txt" || fail "no end question"
grep -q "Recuerde hacer copias" "$dir/err.txt" || fail "no backup reminder"
users=$("$dbftool" records "$dir/Usuarios.dbf")
active=$(awk -F'\t' 'NR > 1 && $3 == "01" { print $4 }' <<<"$users")
[[ $active == F ]] || fail "user 01 is not marked inactive: $users"
colors=$("$dbftool" records "$dir/ColorW.dbf")
line=$(awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "NCLRLINE") c = i } NR > 1 && $3 == "01" { print $c }' <<<"$colors")
[[ $line == 6842472 ]] || fail "user 01 has no new-user colour record: $colors"
echo "fwsample: 1 passed, 0 failed"
