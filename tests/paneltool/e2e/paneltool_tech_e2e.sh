#!/usr/bin/env bash
# paneltool's technician mode under Wine, driven by a probe from another
# process: the access code, the main form's texts, hints and enabled states,
# the log of a repair and its emptying at the next action, the orphan cleanup,
# the start of ICONOS.EXE, and the icon file viewer for a gapped and a well
# numbered file with a double click on its nodes; clicks on the action buttons
# while a repair runs (ignored); every repair button's files, registry branch
# and log compared with the same repair run by the Linux build. Screenshots
# stay in the work folder.
#   paneltool_tech_e2e.sh PANELTOOL_EXE PROBE_EXE STUB_EXE WORK_FOLDER [NATIVE_BUILD]
# NATIVE_BUILD is the Linux build folder with tests/paneltool_native; without
# it the comparison with the Linux build is not run.
# Needs KX_WINEPREFIX and an X display (tests/support/wine_env.sh).
set -uo pipefail
exe=$1 probe_exe=$2 stub=$3 work=$4 native=${5:-}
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

# 10. Clicks on the action buttons while a repair runs are ignored: the
# repair of VAVU_INFO waits (asking first) while the panel holds VAVU.TAG;
# meanwhile the DESINSTA repair, the same repair and the start of ICONOS.EXE
# are posted to the form.
setup
cp "$c/KX/Apps/Gestion/DESINSTA.INI" "$work/desinsta_before.ini"
touch "$c/stub.hold"
$wine "$stub" /HOLD 'C:\KX\Panel\VAVU.TAG' &
holder=$!
sleep 1
start_tech TOLMEK && probe wait "$main_title" 30 && sleep 1
probe click "$main_title" 311; sleep 0.5
probe click "$main_title" 321
if probe wait "Confirmación" 30; then ok "busy: the repair asks to wait for the panel"; else bad "busy: no question"; fi
probe click "Confirmación" 6  # Yes: the repair waits, processing messages
sleep 2
for id in 327 321 325 329; do probe command "$main_title" $id; sleep 0.5; done
sleep 2
probe dump "Proceso..." | tr -d '\r' >"$work/busy_during.txt"
rm -f "$c/stub.hold"
wait $holder
for _ in $(seq 1 30); do probe dump "Proceso..." | tr -d '\r' >"$work/busy_log.txt"; grep -q "ha finalizado" "$work/busy_log.txt" && break; sleep 1; done
shot busy_log
sleep 2
probe dump "Proceso..." | tr -d '\r' >"$work/busy_log.txt"
has "$work/busy_log.txt" 'Entrada "VAVU_INFO" reparada con éxito' "busy: the waiting repair ends"
n=$(grep -c 'Reparando entrada "VAVU_INFO"' "$work/busy_log.txt")
[[ $n == 1 ]] && ok "busy: one repair in the log" || bad "busy: $n VAVU_INFO repairs in the log"
hasnt "$work/busy_log.txt" 'DESINSTA.INI' "busy: no DESINSTA repair started inside it"
hasnt "$work/busy_log.txt" 'registro del sistema' "busy: no cleanup started inside it"
[[ -s $c/stub.log ]] && bad "busy: ICONOS.EXE started inside the repair" || ok "busy: ICONOS.EXE not started"
cmp -s "$work/desinsta_before.ini" "$c/KX/Apps/Gestion/DESINSTA.INI" && ok "busy: DESINSTA.INI untouched" || bad "busy: DESINSTA.INI changed"
probe command "$main_title" 327
for _ in $(seq 1 30); do probe dump "Proceso..." | tr -d '\r' >"$work/busy_after.txt"; grep -q 'han sido reparados' "$work/busy_after.txt" && break; sleep 1; done
has "$work/busy_after.txt" 'Todos los ficheros "DESINSTA.INI" han sido reparados' "busy: the next click after it runs"
stop_tech

# 11. Each repair button against the same repair by the Linux build, from
# the same files and registry: ICONOS.INI, ICONOS_P.INI and both DESINSTA.INI
# byte for byte, the panel branch (reg export) value by value, the log's rows.
# regs_equal A B: the two .reg files hold the same keys and values (key
# names without regard to case, values in any order).
regs_equal() {
  python3 - "$1" "$2" <<'PY'
import sys
def load(path):
    raw = open(path, 'rb').read()
    text = raw.decode('utf-16') if raw[:2] in (b'\xff\xfe', b'\xfe\xff') else raw.decode('cp1252')
    keys, key, pending = {}, None, ''
    for line in text.replace('\r\n', '\n').split('\n'):
        line = pending + line.strip() if pending else line.rstrip()
        if line.endswith('\\') and not line.startswith('['):
            pending = line[:-1]; continue
        pending = ''
        if line.startswith('[') and line.endswith(']'):
            key = line[1:-1].lower().replace('hkey_local_machine\\', '').replace('wow6432node\\', '')
            keys.setdefault(key, [])
        elif key is not None and line and not line.startswith(';') and not line.startswith('Windows Registry') and line != 'REGEDIT4':
            keys[key].append(line)
    return {k: sorted(v) for k, v in keys.items()}
a, b = load(sys.argv[1]), load(sys.argv[2])
for k in sorted(set(a) | set(b)):
    if a.get(k) != b.get(k):
        print('  [%s]\n    Wine:  %s\n    Linux: %s' % (k, a.get(k), b.get(k)))
sys.exit(0 if a == b else 1)
PY
}
compare_case() {  # NAME PANEL BUTTON ACTION OPTIONS BOXES...
  local name=$1 panel=$2 button=$3 action=$4 opts=$5; shift 5
  local d=$work/native_$name
  rm -rf "$d"; mkdir -p "$d/linux"
  setup
  cp "$here/ICONOS.INI" "$c/KX/Panel/ICONOS_P.INI"
  cp "$here/DESINSTA_CONTA.INI" "$c/KX/Apps/Conta/DESINSTA.INI"
  cp -a "$c/KX" "$d/linux/KX"
  $wine reg export 'HKLM\Software\Roroz OR' "$(winpath "$d/before.reg")" /reg:32 /y >/dev/null 2>&1
  start_tech TOLMEK && probe wait "$main_title" 30 && sleep 1
  probe select "$main_title" 305 "$panel"; sleep 1
  for b in "$@"; do probe click "$main_title" "$b"; sleep 0.3; done
  probe click "$main_title" "$button"
  if [[ $action == valores ]]; then
    probe wait "Información" 30 || bad "$name: no closing message"
    probe close "Información"; probe gone "Información" 10
  else
    for _ in $(seq 1 30); do
      probe dump "Proceso..." | tr -d '\r' >"$d/log_dump.txt"
      grep -qE 'ha finalizado|han sido reparados|limpiado correctamente' "$d/log_dump.txt" && break; sleep 1
    done
    sleep 1
    probe dump "Proceso..." | tr -d '\r' >"$d/log_dump.txt"
    grep '^row ' "$d/log_dump.txt" | sed -E 's/text=\[[^]]+\] -> /text=[*] -> /' >"$d/log_wine.txt"
  fi
  stop_tech
  $wine reg export 'HKLM\Software\Roroz OR' "$(winpath "$d/after.reg")" /reg:32 /y >/dev/null 2>&1
  if ! UPDATER_DRIVE_C="$d/linux" "$native/tests/paneltool_native" "$d/before.reg" "$d/linux.reg" "$d/log_linux.txt" \
       "$panel" "$action" "$opts" >"$d/linux_run.txt" 2>&1; then
    bad "$name: Linux run"; cat "$d/linux_run.txt"; return
  fi
  local f same=1
  for f in Panel/ICONOS.INI Panel/ICONOS_P.INI Apps/Gestion/DESINSTA.INI Apps/Conta/DESINSTA.INI; do
    cmp "$c/KX/$f" "$d/linux/KX/$f" || { same=0; diff <(tr -d '\r' <"$c/KX/$f") <(tr -d '\r' <"$d/linux/KX/$f") | head -20; }
  done
  [[ $same == 1 ]] && ok "$name: the files as the Linux build leaves them" || bad "$name: files differ from the Linux build's"
  if regs_equal "$d/after.reg" "$d/linux.reg"; then ok "$name: the registry branch as the Linux build leaves it"
  else bad "$name: registry branch differs from the Linux build's"; fi
  if [[ $action != valores ]]; then
    if diff -u "$d/log_linux.txt" "$d/log_wine.txt"; then ok "$name: the log as the Linux build writes it"
    else bad "$name: log differs from the Linux build's"; fi
  fi
}
if [[ -n $native ]]; then
  if [[ -x $native/tests/paneltool_native ]]; then
    compare_case iconos 0 321 iconos 63 311 312 313 314 315 316
    compare_case iconos_p 0 322 iconos_p 63 311 312 313 314 315 316
    compare_case iconos_renumerar 0 321 iconos 24 314 315
    compare_case desinsta 0 327 desinsta 0
    compare_case valores 0 328 valores 0
    compare_case limpiar 1 329 limpiar 0
  else
    bad "no $native/tests/paneltool_native: build the native half first"
  fi
else
  echo "(no native build given: the repairs are not compared with the Linux build)"
fi

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
