#!/usr/bin/env bash
# paneltool's technician mode under Wine, driven by a probe from another
# process: the access code, the main form's texts, hints and enabled states,
# the log of a repair and its emptying at the next action, the orphan cleanup,
# the start of ICONOS.EXE, and the icon file viewer for a gapped and a well
# numbered file with a double click on its nodes. Screenshots stay in the work
# folder.
#   paneltool_tech_e2e.sh PANELTOOL_EXE PROBE_EXE STUB_EXE WORK_FOLDER
# Needs KX_WINEPREFIX and an X display (tests/support/wine_env.sh).
set -uo pipefail
exe=$1 probe_exe=$2 stub=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/wine_env.sh"
rm -rf "$work"; mkdir -p "$work"
c=$WINEPREFIX/drive_c
passed=0 failed=0
ok() { echo "ok: $1"; passed=$((passed + 1)); }
bad() { echo "FAIL: $1"; failed=$((failed + 1)); }
probe() { $wine "$probe_exe" "$@"; }
main_title="Reparador KX Zeder av Iraduri"
shot() { sleep 0.5; import -window root "$work/$1.png" 2>/dev/null || true; }
# has FILE TEXT DESCRIPTION: the dump holds a line with TEXT.
has() { if grep -qF -- "$2" "$1"; then ok "$3"; else bad "$3"; echo "  missing: $2"; fi; }
hasnt() { if grep -qF -- "$2" "$1"; then bad "$3"; else ok "$3"; fi; }
# The enabled state of the main form's controls, as "id:en" words in id order.
states() { probe dump "$main_title" | tr -d '\r' | sed -n 's/^c id=\([0-9]*\) .* en=\([01]\) .*/\1:\2/p' | tr '\n' ' '; }
expect_states() {
  local got; got=$(states)
  for want in $1; do
    [[ " $got " == *" $want "* ]] || { bad "$2 ($want; got: $got)"; return; }
  done
  ok "$2"
}

# Double-clicks a tree node of window $1 whose text holds $2 with the real
# pointer, moving onto it first as a user would.
dblclick() {
  local xy; xy=$(probe point "$1" "$2" | tr -d '\r') || return 1
  xdotool mousemove $xy; sleep 0.3
  xdotool mousemove_relative 2 0; sleep 0.3
  xdotool mousemove_relative -- -2 0; sleep 0.5
  xdotool click --repeat 2 --delay 80 1
}

setup() {
  rm -rf "$c/KX" "$c/stub.log"
  mkdir -p "$c/KX/Panel" "$c/KX/Otro" "$c/KX/Vacio" "$c/KX/Apps/Gestion" "$c/KX/Apps/Conta"
  printf 'MZ' >"$c/KX/Panel/VAVU.EXE"
  touch -d '2007-12-31 10:59:00 UTC' "$c/KX/Panel/VAVU.EXE"
  printf '1A2B3C4D\r\n' >"$c/KX/Panel/VAVU.TAG"
  cp "$here/ICONOS.INI" "$c/KX/Panel/ICONOS.INI"
  cp "$stub" "$c/KX/Panel/ICONOS.EXE"
  printf 'MZ%s_GRUPO_KX_0123456789ABCDEF0123456789ABCDEF_GRUPO_KX_' "$(head -c 5000 /dev/zero | tr '\0' x)" >"$c/KX/Apps/Gestion/APP.EXE"
  printf 'MZ sin sello' >"$c/KX/Apps/Conta/CONTA.EXE"
  cp "$here/DESINSTA_GESTION.INI" "$c/KX/Apps/Gestion/DESINSTA.INI"
  $wine reg delete 'HKLM\Software\Roroz OR' /f /reg:32 >/dev/null 2>&1 || true
  $wine reg import "$here/panels.reg" /reg:32 >/dev/null 2>&1
  # The program the system opens .INI files with: the stub.
  $wine reg add 'HKCR\.ini' /ve /d kxinifile /f >/dev/null 2>&1
  $wine reg add 'HKCR\kxinifile\shell\open\command' /ve /d "\"$(winpath "$stub")\" \"%1\"" /f >/dev/null 2>&1
}

# Starts the technician mode and answers the access code with $1 (or cancels
# when $1 is "-").
start_tech() {
  $wine "$exe" /SERTEC &
  pid=$!
  probe wait "Clave de acceso" 60 || { bad "no access-code dialog"; return 1; }
  if [[ $1 == - ]]; then probe click "Clave de acceso" 2; return 0; fi
  probe settext "Clave de acceso" 203 "$1"
  [[ ${2:-} == shot ]] && shot access_code
  probe click "Clave de acceso" 1
}
stop_tech() { probe close "$main_title" >/dev/null 2>&1; wait $pid 2>/dev/null; }

setup

# 1. The access code: wrong and cancelled end the program with nothing shown.
for answer in OTRA -; do
  start_tech "$answer"
  if probe wait "$main_title" 3; then bad "code '$answer' showed the main form"; stop_tech; else
    wait $pid; ok "code '$answer' ends the program without a window"; fi
done
start_tech TOLMEK
if probe wait "$main_title" 30; then ok "code TOLMEK opens the main form"; stop_tech; else bad "code TOLMEK"; fi

# 2. The dialog itself, answered in lower case; then the main form.
$wine "$exe" /SERTEC &
pid=$!
probe wait "Clave de acceso" 60
probe dump "Clave de acceso" | tr -d '\r' >"$work/clave.txt"
has "$work/clave.txt" "cw=265 ch=87" "access dialog: client area 265 x 87"
has "$work/clave.txt" "pwchar=42" "access dialog: the edit shows '*'"
has "$work/clave.txt" "text=&Aceptar" "access dialog: &Aceptar"
has "$work/clave.txt" "text=&Cancelar" "access dialog: &Cancelar"
has "$work/clave.txt" "text=Clave" "access dialog: label Clave"
probe settext "Clave de acceso" 203 tolmek
shot access_code
probe click "Clave de acceso" 1
probe wait "$main_title" 30 || bad "lower-case code"
sleep 1
probe dump "$main_title" | tr -d '\r' >"$work/main.txt"
shot main_form
has "$work/main.txt" "cw=606 ch=341" "main form: client area 606 x 341"
has "$work/main.txt" "text=KX Zeder av Iraduri detectados: 3" "main form: count of 3 panels"
has "$work/main.txt" 'combo id=305 sel=1 item=C:\\KX\\Panel\\VAVU.EXE (1A2B3C4D1FC7D73B)' "main form: current panel selected"
has "$work/main.txt" 'combo id=305 sel=0 item=C:\\KX\\Otro\\VAVU.EXE (OTRO)' "main form: second panel listed"
grep '^tip ' "$work/main.txt" | sort >"$work/tips.txt"
if diff -u "$here/expected/tips.txt" "$work/tips.txt"; then ok "main form: every hint"; else bad "main form: hints"; fi
grep -E '^c id=(3[0-2][0-9]) cls=Button' "$work/main.txt" | sed 's/ x=.*text=/ text=/' | sed 's/^c id=[0-9]* cls=Button //' | sort >"$work/captions.txt"
if diff -u "$here/expected/captions.txt" "$work/captions.txt"; then ok "main form: every caption"; else bad "main form: captions"; fi
# Start-up: no box checked, so both icon-file repair buttons are off; only
# ICONOS.INI and ICONOS.EXE exist in the panel.
expect_states "321:0 322:0 323:1 324:0 325:1 326:0 327:1 328:1 329:1 306:1 311:1 316:1" "enabled states at start-up"
probe click "$main_title" 312; sleep 0.5
expect_states "321:1 322:0" "a checked box enables the repair of the file that exists"
probe click "$main_title" 312; sleep 0.5
expect_states "321:0" "no box checked: the repair is off again"

# 3. The panel with an orphan branch: everything off but the cleanup; the
# panel without applications alike.
for i in 1 2; do
  probe select "$main_title" 305 $i; sleep 1
  expect_states "321:0 322:0 323:0 324:0 325:0 326:0 327:0 328:0 329:1 306:0 311:0 312:0 313:0 314:0 315:0 316:0" "panel $i with orphans: only the cleanup"
done
probe select "$main_title" 305 1; sleep 1
shot main_form_orphans
# After a change of selection the repair buttons follow the files alone.
probe select "$main_title" 305 0; sleep 1
expect_states "321:1 322:0 323:1 324:0 328:1" "selection: repair buttons follow the files"
mv "$c/KX/Panel/ICONOS.INI" "$c/KX/Panel/ICONOS_P.INI"
probe select "$main_title" 305 0; sleep 1
expect_states "321:0 322:1 323:0 324:1 328:1" "only ICONOS_P.INI: its buttons"
mv "$c/KX/Panel/ICONOS_P.INI" "$c/KX/Panel/ICONOS.INI"
probe select "$main_title" 305 0; sleep 1

# 4. A repair with its log, and the next action empties the log.
probe click "$main_title" 312; sleep 0.5
probe click "$main_title" 321
probe wait "Proceso..." 30 || bad "log window not shown"
for _ in $(seq 1 60); do probe dump "Proceso..." | tr -d '\r' >"$work/log1.txt"; grep -q "ha finalizado" "$work/log1.txt" && break; sleep 1; done
shot log_after_repair
has "$work/log1.txt" "x=194 y=116" "log: at 194, 116"
has "$work/log1.txt" "cw=592 ch=246" "log: client area 592 x 246"
has "$work/log1.txt" "owner=$main_title" "log: owned by the main form"
grep '^row ' "$work/log1.txt" | sed -E 's/text=\[[^]]+\] -> /text=[*] -> /' >"$work/log1_rows.txt"
if diff -u "$here/expected/log_secciones.txt" "$work/log1_rows.txt"; then ok "log: lines and images of the SECCIONES repair"; else bad "log lines"; fi
if grep '^row ' "$work/log1.txt" | grep -v 'text=$' | grep -qvE 'text=\[[0-9]{1,2}/[0-9]{1,2}/[0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2}( [AP]M)?\] -> '; then
  bad "log: stamp in the short date and long time formats"; else ok "log: stamp in the short date and long time formats"; fi
grep -q '^SECCIONES=2' <(tr -d '\r' <"$c/KX/Panel/ICONOS.INI") && ok "repair wrote SECCIONES=2" || bad "repair of SECCIONES"
probe click "$main_title" 327
sleep 3
probe dump "Proceso..." | tr -d '\r' >"$work/log2.txt"
hasnt "$work/log2.txt" "SECCIONES" "log: the next action empties it"
has "$work/log2.txt" 'Reparando ficheros "DESINSTA.INI"...' "log: the DESINSTA header"
has "$work/log2.txt" 'img=0 text=[' "log: the success image"
has "$work/log2.txt" 'Todos los ficheros "DESINSTA.INI" han sido reparados' "log: the DESINSTA closing line"
grep -q '^APP_ID=0123456789ABCDEF0123456789ABCDEF' <(tr -d '\r' <"$c/KX/Apps/Gestion/DESINSTA.INI") && ok "uninstall file repaired" || bad "uninstall file"

# 5. ICONOS.EXE starts in the panel folder.
probe click "$main_title" 325; sleep 3
has "$c/stub.log" 'C:\KX\Panel\ICONOS.EXE|C:\KX\Panel' "ICONOS.EXE started in the panel folder"

# 6. The orphan cleanup on the second panel.
probe select "$main_title" 305 1; sleep 1
probe click "$main_title" 329; sleep 3
probe dump "Proceso..." | tr -d '\r' >"$work/log3.txt"
has "$work/log3.txt" "BORRADA ha sido eliminado del registro" "cleanup: the orphan logged"
has "$work/log3.txt" "El registro del sistema ha sido limpiado correctamente" "cleanup: closing line"
expect_states "327:1 306:1 329:1 323:0" "after the cleanup the states are recomputed"
$wine reg query 'HKLM\Software\Roroz OR\VAVU_OTRO\BORRADA_X' /reg:32 >/dev/null 2>&1 && bad "orphan key still there" || ok "orphan key deleted"

# 7. The viewer: ICONOS.INI has gaps (SECCIONES=7, applications 2 and 6).
probe select "$main_title" 305 0; sleep 1
: >"$c/stub.log"
probe click "$main_title" 323
probe wait 'C:\KX\Panel\ICONOS.INI' 30 || bad "viewer not shown"
sleep 1
probe dump 'C:\KX\Panel\ICONOS.INI' | tr -d '\r' >"$work/viewer_gapped.txt"
shot viewer_gapped
has "$work/viewer_gapped.txt" "x=2 y=2 w=798 h=568" "viewer: 798 x 568 at 2, 2"
has "$work/viewer_gapped.txt" "owner=$main_title" "viewer: owned by the main form"
has "$work/viewer_gapped.txt" "tree indent=19" "viewer: indent 19"
grep '^node ' "$work/viewer_gapped.txt" >"$work/viewer_gapped_nodes.txt"
if diff -u "$here/expected/viewer_gapped.txt" "$work/viewer_gapped_nodes.txt"; then ok "viewer: the two warning nodes"; else bad "viewer: gapped tree"; fi
# (A double click on a node with children folds it: the editor node first.)
dblclick 'C:\KX\Panel\ICONOS.INI' "Bloc de Notas"; sleep 3
has "$c/stub.log" 'C:\KX\Panel\ICONOS.INI' "double click on the editor node opens the file"
: >"$c/stub.log"
dblclick 'C:\KX\Panel\ICONOS.INI' "KX Zeder"; sleep 2
[[ -s $c/stub.log ]] && bad "double click on the root opened something" || ok "double click on another node does nothing"
probe close 'C:\KX\Panel\ICONOS.INI'; probe gone 'C:\KX\Panel\ICONOS.INI' 10

# 8. The viewer on a well-numbered file.
python3 - "$c/KX/Panel/ICONOS_P.INI" <<'PY'
import sys
with open(sys.argv[1], 'w', newline='') as f:
    w = lambda s: f.write(s + '\r\n')
    w('[PANEL]'); w('VAVU_FULL_PATH=C:\\KX\\Panel'); w('VAVU_INFO=1A2B3C4D1FC7D73B'); w('SECCIONES=3')
    w('[PRINCIPAL_1]'); w('TITULO=Gestion'); w('NOMBRE=GESTION_ABC')
    for m in (1, 2, 4):
        w('[ACCESO%d_1]' % m); w('TITULO=Acceso %d' % m); w('EXE=APP.EXE'); w('ICO=PANEL.EXE,2'); w('APP_PATH=1')
    w('[PRINCIPAL_2]'); w('TITULO=Sesenta'); w('NOMBRE=SESENTA_X')
    for m in range(1, 61):
        w('[ACCESO%d_2]' % m); w('TITULO=S%d' % m)
    w('[PRINCIPAL_3]'); w('TITULO=Sin clave'); w('NOMBRE=NADA_ABCDE1234567890FGHIJKLMNOPQRST')
    w('[ACCESO1_3]'); w('TITULO=Primero'); w('EXE=NADA.EXE')
PY
cp "$exe" "$c/KX/Apps/Gestion/PANEL.EXE"  # a program with two icons
probe select "$main_title" 305 0; sleep 1
probe click "$main_title" 324
probe wait 'C:\KX\Panel\ICONOS_P.INI' 30 || bad "viewer (well numbered) not shown"
sleep 1
probe dump 'C:\KX\Panel\ICONOS_P.INI' | tr -d '\r' >"$work/viewer_good.txt"
shot viewer_good
grep '^node ' "$work/viewer_good.txt" >"$work/viewer_good_nodes.txt"
if diff -u "$here/expected/viewer_good.txt" "$work/viewer_good_nodes.txt"; then ok "viewer: the well-numbered tree"; else bad "viewer: well-numbered tree"; fi
probe close 'C:\KX\Panel\ICONOS_P.INI'; probe gone 'C:\KX\Panel\ICONOS_P.INI' 10

# 9. One panel, and none.
stop_tech
$wine reg delete 'HKLM\Software\Roroz OR\VAVU_OTRO' /f /reg:32 >/dev/null 2>&1
$wine reg delete 'HKLM\Software\Roroz OR\VAVU_VACIO' /f /reg:32 >/dev/null 2>&1
start_tech TOLMEK && probe wait "$main_title" 30 && sleep 1
probe dump "$main_title" | tr -d '\r' >"$work/one.txt"
has "$work/one.txt" "text=KX Zeder av Iraduri detectado: 1" "count of 1 panel"
stop_tech
$wine reg delete 'HKLM\Software\Roroz OR' /f /reg:32 >/dev/null 2>&1
start_tech TOLMEK && probe wait "$main_title" 30 && sleep 1
probe dump "$main_title" | tr -d '\r' >"$work/none.txt"
has "$work/none.txt" "text=No se ha detectado ningún KX Zeder av Iraduri" "count of 0 panels"
has "$work/none.txt" "item=<No hay KX Zeder av Iraduri>" "placeholder item"
expect_states "321:0 322:0 323:0 324:0 325:0 326:0 327:0 328:0 329:0 306:0 311:0 316:0" "no panel: everything off"
shot main_form_none
stop_tech

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
