#!/usr/bin/env bash
# The framework sample from start to end on Linux, without a terminal (every
# question takes its box's default answer), run twice in one folder.
# Run 1: Agenda made, a record appended and locked, the table locked, the
# deletion not confirmed; the work table ordered by name, the reused Clientes
# back on its record, the work table's files gone, the user's colour record
# made, the end question and backup reminder asked and the user marked as no
# longer working. Run 2: the same tables again (the second Agenda record).
#   framework_sample_test.sh FRAMEWORK_SAMPLE DBFTOOL
set -euo pipefail
sample=$1 dbftool=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for run in 1 2; do
  out=$("$sample" "$dir" </dev/null 2>"$dir/err.txt") || fail "run $run: exit code $?: $(cat "$dir/err.txt")"
  grep -q "Registro añadido: $run de $run" <<<"$out" || fail "run $run: append: $out"
  grep -q "^Tabla bloqueada" <<<"$out" || fail "run $run: table lock: $out"
  grep -q "^Borrado no confirmado" <<<"$out" || fail "run $run: the deletion was not the default answer: $out"
  grep -q "^  0012  ALMACENES RUIZ" <<<"$out" || fail "run $run: the work table is not in name order: $out"
  [[ $(grep -c "^  00" <<<"$out") == 24 ]] || fail "run $run: the lists do not show the 12 customers twice: $out"
  grep -q "Clientes1 vuelve al registro 5; la tabla de trabajo ya no existe" <<<"$out" || fail "run $run: view close: $out"
  ls "$dir" | grep -qi '^trabajo' && fail "run $run: work table files left: $(ls "$dir")"
  grep -q "Desea finalizar" "$dir/err.txt" || fail "run $run: no end question"
  grep -q "Recuerde hacer copias" "$dir/err.txt" || fail "run $run: no backup reminder"
  grep -q "Sesión terminada; usuario 01 activo: no" <<<"$out" || fail "run $run: session end: $out"
  users=$("$dbftool" records "$dir/Usuarios.dbf")
  active=$(awk -F'\t' 'NR > 1 && $3 == "01" { print $4 }' <<<"$users")
  [[ $active == F ]] || fail "run $run: user 01 is not marked inactive: $users"
  colors=$("$dbftool" records "$dir/ColorW.dbf")
  [[ $(awk -F'\t' 'NR > 1 && $3 == "01"' <<<"$colors" | wc -l) == 1 ]] || fail "run $run: not one colour record for user 01: $colors"
  line=$(awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "NCLRLINE") c = i } NR > 1 && $3 == "01" { print $c }' <<<"$colors")
  [[ $line == 6842472 ]] || fail "run $run: user 01 has no new-user colour record: $colors"
done
echo "framework_sample: 2 passed, 0 failed"
