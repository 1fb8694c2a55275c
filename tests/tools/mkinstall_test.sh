#!/usr/bin/env bash
# mkinstall ends with exit code 1 and a message when the table engine fails
# (the description line, then "incomplete"), never in std::terminate: a file
# size limit stands in for a full disk (writes past it fail with EFBIG).
#   mkinstall_test.sh MKINSTALL
set -uo pipefail
mk=$1
work=$(mktemp -d /tmp/kx-mkinstall.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail=0
# case NAME LIMIT_KB EXIT_CODE TEXT
case_() {
  local name=$1 limit=$2 want=$3 text=$4 out rc
  out=$( (trap '' XFSZ; ulimit -f "$limit"; exec "$mk" "$work/$name" --companies 2 --journal-rows 5000) 2>&1); rc=$?
  if [[ $rc == "$want" && $out == *"$text"* && $out != *terminate* ]]; then
    echo "ok: $name"
  else
    echo "FAIL: $name: exit code $rc (want $want), output: $out"
    fail=1
  fi
}
case_ "room enough" unlimited 0 "UPDATER_DRIVE_X=$work/room enough"
case_ "file size limit" 64 1 "mkinstall: the sample installation is incomplete"
exit $fail
