#!/usr/bin/env bash
# Builds both targets and runs every test: the native tests (Debug, under
# AddressSanitizer and UndefinedBehaviorSanitizer), then the Windows tests under
# Wine in an Xvfb display with a fresh Wine prefix in the build folder.
# Installs the packages it needs first (scripts/setup.sh).
#   scripts/test.sh            everything
#   scripts/test.sh native     the native half only
#   scripts/test.sh windows    the Windows half only
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
root=$PWD
what=${1:-all}
jobs=$(nproc 2>/dev/null || echo 2)

passed=0
failed=0
# Adds up GoogleTest's own summary lines of a CTest -V log.
count() {
  local log=$1 p f
  p=$({ grep -aoE '\[  PASSED  \] [0-9]+ test' "$log" || true; } | awk '{s+=$4} END {print s+0}')
  f=$({ grep -aoE '\[  FAILED  \] [0-9]+ test' "$log" || true; } | awk '{s+=$4} END {print s+0}')
  echo "$2: $p passed, $f failed (GoogleTest cases)"
  passed=$((passed + p))
  failed=$((failed + f))
}

status=0
if [[ $what == all || $what == native ]]; then
  echo "== native build"
  cmake --preset native >/dev/null
  cmake --build --preset native -j "$jobs"
  echo "== native tests"
  log=build/native/ctest.log
  if ! ctest --preset native -j "$jobs" -V >"$log" 2>&1; then status=1; fi
  grep -aE '^[0-9]+/[0-9]+ Test|tests passed|tests failed' "$log" || true
  [[ $status == 0 ]] || grep -aE '\[  FAILED  \]|Failure|ERROR|^[0-9]+: FAIL' "$log" | head -50 || true
  count "$log" native
fi

if [[ $what == all || $what == windows ]]; then
  echo "== windows build (32-bit deliverables)"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs"
  for exe in build/windows/updater/updater.exe build/windows/paneltool/paneltool.exe; do
    file "$exe" | grep -q 'PE32 executable (GUI) Intel 80386' || { echo "$exe is not a 32-bit GUI program"; status=1; }
  done
  echo "== windows test build (64-bit, for Wine)"
  # The updater's end-to-end test compares with the Linux build of this run.
  native_dir=
  [[ $what == all ]] && native_dir=$root/build/native
  cmake --preset windows-test -DKX_NATIVE_BUILD_DIR="$native_dir" >/dev/null
  cmake --build --preset windows-test -j "$jobs"
  echo "== windows tests (Wine)"
  export KX_WINEPREFIX=$root/build/windows-test/wineprefix
  rm -rf "$KX_WINEPREFIX"
  log=build/windows-test/ctest.log
  wstatus=0
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    export WINEPREFIX=$KX_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
    /usr/lib/wine/wineserver64 -w
    # The 32-bit deliverables are checked by format above: started without
    # an installation they would wait at their error or closing message.
    ctest --preset windows-test -V >"$1" 2>&1
    rc=$?
    /usr/lib/wine/wineserver64 -k 2>/dev/null
    exit $rc
  ' _ "$log" || wstatus=1
  grep -aE '^[0-9]+/[0-9]+ Test|tests passed|tests failed' "$log" || true
  [[ $wstatus == 0 ]] || { grep -aE '\[  FAILED  \]|Failure|ERROR|^[0-9]+: FAIL' "$log" | head -50 || true; status=1; }
  count "$log" windows
fi

echo "tests: $passed passed, $failed failed"
exit $status
