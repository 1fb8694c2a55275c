#!/usr/bin/env bash
# The error dialog of updater.exe under Wine, in a real run: the second
# company of a small sample installation has no TempDia, so the run stops at
# the error dialog over its progress dialog. A probe in the same prefix reads
# the dialog, compares it with its layout and with the Error.log written
# before it, keeps a screenshot (PNG) and answers it; each answer has a run of
# its own on a fresh copy of the installation:
#   Defecto            the company is skipped, the run goes on, exit code 0
#   Salir, Escape,     the run ends at once with exit code 1: the companies
#   Cerrar (close box) before it are done, the rest untouched
#   Reintentar         the table is still missing: the dialog comes again
#   Reintentar, after  the table is put back first: the company is done and
#   putting it back    the run ends with 0
#   updater_error_e2e.sh UPDATER_EXE PROBE_EXE MKINSTALL_EXE WORK_FOLDER [NATIVE_BUILD]
# NATIVE_BUILD names the Linux build folder whose tools/mkinstall/mkinstall
# makes the installation; without it MKINSTALL_EXE does.
# Needs KX_WINEPREFIX and an X display (tests/support/wine_env.sh).
set -euo pipefail
exe=$1 probe=$2 mkinstall_exe=$3 work=$4 native=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/wine_env.sh"
rm -rf "$work"; mkdir -p "$work"
fail=0

# The installation, with the second company's journal table held aside.
sample=(--companies 3 --journal-rows 40 --seed 5)
if [[ -n $native && -x $native/tools/mkinstall/mkinstall ]]; then
  "$native/tools/mkinstall/mkinstall" "$work/base" "${sample[@]}" >/dev/null
else
  $wine "$mkinstall_exe" "$(winpath "$work/base")" "${sample[@]}" >/dev/null
fi
/usr/bin/python3 "$here/check_samples.py" --companies "$work/base/DBF/Empresa.dbf" >"$work/companies.txt"
mapfile -t folders < <(tail -n +2 "$work/companies.txt" | cut -f1 | tr ' ' 0 | sed 's/^/DBF/')
[[ ${#folders[@]} == 3 ]] || { echo "FAIL: the sample has ${#folders[@]} companies, not 3"; exit 1; }
broken=${folders[1]}
mkdir "$work/held"
mv "$work/base/$broken"/TempDia.* "$work/held/"

# "refreshed FOLDER": the company's journal work table has L340 and no backup is left.
refreshed() {
  /usr/bin/python3 - "$1" <<'EOF'
import glob, os, sys
from dbfread import DBF
folder = sys.argv[1]
names = [n.upper() for n in DBF(os.path.join(folder, "TempDia.dbf")).field_names]
left = [os.path.basename(p) for p in glob.glob(os.path.join(folder, "_*"))]
sys.exit(0 if "L340" in names and not left else 1)
EOF
}
untouched() { diff -r "$work/base/$1" "$2/inst/$1" >/dev/null; }

# scenario NAME ANSWER EXIT_CODE RESTORE SHOWN_AGAIN
scenario() {
  local name=$1 answer=$2 want_rc=$3 restore=$4 again=$5 d=$work/$1
  mkdir -p "$d/prog"
  cp "$exe" "$d/prog/updater.exe"
  cp -r "$work/base" "$d/inst"
  local extra=()
  if [[ $restore == 1 ]]; then
    cp -r "$work/held" "$d/held"
    extra=("$(winpath "$d/held")" "$(winpath "$d/inst/$broken")")
  fi
  ln -sfn "$d/inst" "$WINEPREFIX/dosdevices/x:"
  $wine "$probe" "$(winpath "$d/probe.log")" 90 "$answer" "$(winpath "$d/prog/Error.log")" \
    "$(winpath "$d/error_dialog.bmp")" "${extra[@]}" &
  local probe_pid=$! rc=0 prc=0
  sleep 1
  $wine "$d/prog/updater.exe" "$(winpath "$d/inst")\\DBF" KX || rc=$?
  wait $probe_pid || prc=$?
  [[ -f $d/error_dialog.bmp ]] && convert "$d/error_dialog.bmp" "$d/error_dialog.png" && rm "$d/error_dialog.bmp"
  local bad=0
  grep -a '^FAIL' "$d/probe.log" | sed "s/^/$name: /" || true
  [[ $prc == 0 ]] || { echo "FAIL: $name: the probe's checks (see $d/probe.log)"; bad=1; }
  [[ $rc == "$want_rc" ]] || { echo "FAIL: $name: exit code $rc, not $want_rc"; bad=1; }
  local shown
  shown=$(grep -c '^shown again' "$d/probe.log" || true)
  [[ $shown == "$again" ]] || { echo "FAIL: $name: the dialog came again $shown times, not $again"; bad=1; }
  grep -aq 'TempDia' "$d/prog/Error.log" 2>/dev/null || { echo "FAIL: $name: Error.log does not name TempDia"; bad=1; }
  refreshed "$d/inst/${folders[0]}" || { echo "FAIL: $name: the first company was not refreshed"; bad=1; }
  if [[ $want_rc == 0 ]]; then
    refreshed "$d/inst/${folders[2]}" || { echo "FAIL: $name: the company after the error was not refreshed"; bad=1; }
  else
    untouched "${folders[2]}" "$d" || { echo "FAIL: $name: the company after the error was touched"; bad=1; }
  fi
  if [[ $restore == 1 ]]; then
    refreshed "$d/inst/$broken" || { echo "FAIL: $name: the company whose table came back was not refreshed"; bad=1; }
  else
    untouched "$broken" "$d" || { echo "FAIL: $name: the company without TempDia was touched"; bad=1; }
  fi
  if [[ $bad == 0 ]]; then echo "ok: $name (exit code $rc, screenshot $d/error_dialog.png)"; else fail=1; fi
}

scenario defecto Defecto 0 0 0
scenario salir Salir 1 0 0
scenario escape Escape 1 0 0
scenario cerrar Cerrar 1 0 0
scenario reintentar Reintentar 0 0 1
scenario reintentar_repuesta Reintentar 0 1 0
exit $fail
