#!/usr/bin/env bash
# tools/setup.sh on a machine that lacks part of what the tests need, as a
# user who cannot install it: Eigen and ngspice are hidden in a private mount
# namespace, and "nobody" runs the script and make test. Both stop with the
# one apt-get line, before anything is configured; with nothing hidden the
# script says nothing and lets make test go on. (As root the script would
# install what is missing: that path is CI's own run.)
# Usage: setup_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! command -v setpriv >/dev/null; then
  echo "skipped: needs root, unshare and setpriv to hide packages and act as another user"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-setup.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 0777 "$work"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
as_nobody="setpriv --reuid=nobody --regid=nogroup --clear-groups"

out=$($as_nobody bash "$source_dir/tools/setup.sh" 2>&1) || fail "setup.sh fails with nothing missing: $out"
[ -z "$out" ] || fail "setup.sh speaks with nothing missing: $out"

: > "$work/not-a-program"
hidden="mount -t tmpfs none /usr/include/eigen3 && mount --bind $work/not-a-program $(command -v ngspice)"
expected="setup.sh: this machine lacks what the tests need: libeigen3-dev ngspice
Install it as root, then run make test again:
  apt-get install libeigen3-dev ngspice"

status=0
out=$(unshare -m sh -c "$hidden && $as_nobody bash $source_dir/tools/setup.sh" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "setup.sh ends with status $status, not 1: $out"
[ "$out" = "$expected" ] || fail "setup.sh says: $out"

status=0
out=$(unshare -m sh -c "$hidden && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
  $as_nobody make -C $source_dir BUILD=$work/build test" 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "make test goes on without Eigen and ngspice: $out"
grep -qx "  apt-get install libeigen3-dev ngspice" <<< "$out" || fail "make test does not say what to install: $out"
[ ! -e "$work/build" ] || fail "make test configured before the set-up was done: $out"
echo "ok: setup.sh and make test stop with: apt-get install libeigen3-dev ngspice"
