#!/usr/bin/env bash
# The Linux updater's command line: bad input gets a clear message in UTF-8
# and exit code 1, with nothing touched.
#   cli_test.sh UPDATER
set -uo pipefail
up=$1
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
exit $fail
