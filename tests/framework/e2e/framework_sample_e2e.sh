#!/usr/bin/env bash
# framework_sample.exe end to end under Wine (in an X display): the boxes and
# dialogs it shows are found by title, photographed (PNG files in WORKDIR) and
# answered with the keyboard.
#   framework_sample_e2e.sh SAMPLE.exe LOCK_HOLDER.exe WORKDIR
# Run 1: the missing table's stop box, the deletion dialog (confirmed with
# Enter); the work table's list in user "01"'s colours, the appearance dialog
# "Colores" (saved), the list again; the end question and the backup reminder
# (both their first button), the closing information box; exit code 0, one
# deleted record, the views closed and the user marked as no longer working.
# Run 2: a second process holds a record lock, so the table lock is refused:
# the warning box
# "Acceso denegado" and exit code 1.
set -uo pipefail
sample=$1 holder=$2 work=$3
source "$(dirname "$0")/../../support/wine_env.sh"
rm -rf "$work" && mkdir -p "$work/data"
fail() { echo "FAIL: $*"; /usr/lib/wine/wineserver64 -k 2>/dev/null; exit 1; }

# Waits for a window titled $1, takes its picture as $2.png, sends key $3.
answer() {
  local id=""
  for _ in $(seq 1 300); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
    [[ -n $id ]] && break
    sleep 0.1
  done
  [[ -n $id ]] || fail "no window titled '$1'"
  sleep 0.5
  import -window root "$work/$2.png" 2>/dev/null || true
  xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus "$id" 2>/dev/null || true
  xdotool key --window "$id" "$3"
  echo "answered '$1' with $3"
}

$wine "$sample" "$(winpath "$work/data")" >"$work/run1.out" 2>&1 &
pid=$!
answer "Atención" missing_table Return
answer "Eliminar registro" confirm_delete Return
answer "Clientes" list_user_colours Return
answer "Colores" colores Return
answer "Clientes" list_saved_colours Return
answer "Finalizar" end_question Return
answer "Copias de seguridad" backup_reminder Return
answer "Ejemplo del marco" done Return
wait $pid
rc=$?
cat "$work/run1.out"
[[ $rc == 0 ]] || fail "run 1 ended with $rc"
grep -q "Registro borrado" "$work/run1.out" || fail "run 1 did not delete"
grep -q "vuelve al registro 5; la tabla de trabajo ya no existe" "$work/run1.out" || fail "run 1: views not closed"
grep -q "usuario 01 activo: no" "$work/run1.out" || fail "run 1: the user is still marked as working"

$wine "$holder" "$(winpath "$work/data/Agenda")" shared record:1 60 "$(winpath "$work/held")" &
hpid=$!
for _ in $(seq 1 200); do [[ -f $work/held ]] && break; sleep 0.1; done
[[ -f $work/held ]] || fail "the holder did not take its lock"
$wine "$sample" "$(winpath "$work/data")" >"$work/run2.out" 2>&1 &
pid=$!
answer "Acceso denegado" file_locked Return
wait $pid
rc=$?
touch "$work/held.stop"
wait $hpid
cat "$work/run2.out"
[[ $rc == 1 ]] || fail "run 2 ended with $rc, not 1"
grep -q "Registro bloqueado" "$work/run2.out" || fail "run 2 did not lock its record"
echo "framework_sample_e2e: 2 passed, 0 failed"
