#!/usr/bin/env bash
# The Linux updater's command line: bad input gets a clear message in UTF-8
# and exit code 1, with nothing touched. Runs without a terminal on a sample
# installation: exit code 1 whenever the final list of what could not be done
# is not empty, and Error.log beside the program for every error reported.
#   cli_test.sh UPDATER MKINSTALL
set -uo pipefail
work=$(mktemp -d /tmp/kx-cli.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A copy of the program in a folder of its own: Error.log goes beside it.
mkdir -p "$work/bin"
cp "$1" "$work/bin/updater"
up=$work/bin/updater
mk=${2:-}
fail=0
# expect NAME EXIT_CODE TEXT -- ARGS...: the run's standard error holds TEXT.
expect() {
  local name=$1 want=$2 text=$3
  shift 4
  local out rc
  out=$(env -u UPDATER_DRIVE_Q "$up" "$@" 2>&1 </dev/null); rc=$?
  if [[ $rc != "$want" ]]; then echo "FAIL: $name: exit code $rc, not $want"; fail=1; fi
  if [[ $out != *"$text"* ]]; then echo "FAIL: $name: no \"$text\" in: $out"; fail=1; fi
  [[ $rc == "$want" && $out == *"$text"* ]] && echo "ok: $name"
}
expect "no path" 1 "RUTA menos sus cuatro últimos caracteres es la raíz de la instalación" --
expect "path too short" 1 'la ruta "año" es demasiado corta para dar la raíz' -- año KX
expect "unmapped drive" 1 "defina UPDATER_DRIVE_Q con la carpeta que hace de Q:" -- 'q:\KX\DBF' KX
expect "no company list" 1 "No se puede abrir la lista de empresas" -- /nonexistent/kx/DBF KX

[[ -n $mk ]] || exit $fail
# run NAME EXIT_CODE LAST_LINE REPORT BREAK: a sample installation of three
# companies, BREAK applied to it (a command run in its root), the updater
# run on it without a terminal. LAST_LINE: the last line of its output holds
# it (a "!" before it: does not); REPORT: yes when Error.log must be written.
run() {
  local name=$1 want=$2 last=$3 report=$4 break=$5 root=$work/$1 mapping out rc ok=1
  rm -f "$work/bin/Error.log"
  mapping=$("$mk" "$root" --companies 3 --journal-rows 12) || { echo "FAIL: $name: mkinstall"; fail=1; return; }
  (cd "$root" && eval "$break")
  out=$(env "$mapping" "$up" "$root/DBF" KX 2>&1 </dev/null); rc=$?
  local tail_line=${out##*$'\n'}
  if [[ $rc != "$want" ]]; then echo "FAIL: $name: exit code $rc, not $want"; ok=0; fi
  if [[ $last == '!'* ]]; then
    [[ $tail_line != *"${last#!}"* ]] || { echo "FAIL: $name: the last line reads \"$tail_line\""; ok=0; }
  else
    [[ $tail_line == *"$last"* ]] || { echo "FAIL: $name: the last line reads \"$tail_line\", not \"$last\""; ok=0; }
  fi
  if [[ $report == yes && ! -s $work/bin/Error.log ]]; then echo "FAIL: $name: no Error.log beside the program"; ok=0; fi
  if [[ $report == no && -e $work/bin/Error.log ]]; then echo "FAIL: $name: an Error.log was written"; ok=0; fi
  shift 5
  for text in "$@"; do
    [[ $out == *"$text"* ]] || { echo "FAIL: $name: no \"$text\" in: $out"; ok=0; }
  done
  if ((ok)); then echo "ok: $name"; else fail=1; echo "$out" | sed 's/^/    /'; fi
}
run "complete run" 0 "Actualización terminada." no ":"
run "company without TempDia" 1 "!Actualización terminada." yes "rm DBF002/TempDia.dbf" \
  "no se actualiza" "No se puede abrir" "DBF002" "Informe del error: $work/bin/Error.log"
grep -a -q 'ACTUALIZA/4 No se puede abrir' "$work/bin/Error.log" 2>/dev/null ||
  { echo "FAIL: company without TempDia: Error.log does not describe it"; fail=1; }
run "second journal not visited" 1 "!Actualización terminada." no "rm ZELBAR/Emp002/Diario.dbf ZELBAR/Emp002/Diario.cdx" \
  "no marcado (no existe o está en uso)" "no visitado (no se ha podido abrir el primer diario)"
exit $fail
