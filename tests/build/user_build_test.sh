#!/usr/bin/env bash
# A user's `make run` on a machine without GoogleTest and Google Benchmark:
# it configures with those packages hidden (and never looks for them), builds
# morvane's own objects and nothing else, and leaves warnings as warnings.
# Usage: user_build_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
build=$(mktemp -d "${TMPDIR:-/tmp}/morvane-user-build.XXXXXX")
trap 'rm -rf "$build"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Eigen hidden too: without it the user's build leaves morvane-sim out, and
# says so in a line the user sees.
hidden="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"
hidden="$hidden -DCMAKE_DISABLE_FIND_PACKAGE_Eigen3=ON"
if ! make -C "$source_dir" BUILD="$build" CMAKE_FLAGS="$hidden" "$build/CMakeCache.txt" \
  > "$build/configure.log" 2>&1; then
  cat "$build/configure.log"
  fail "the user's build does not configure without the test libraries"
fi
# CMake names a hiding switch that no lookup ever read.
for package in GTest benchmark; do
  grep -q "CMAKE_DISABLE_FIND_PACKAGE_$package\$" "$build/configure.log" ||
    fail "the user's build looks for $package: $(cat "$build/configure.log")"
done

grep -q "^Eigen 3 not found: morvane-sim is not built, only morvane (Debian: libeigen3-dev)\$" \
  "$build/configure.log" || fail "a build without Eigen does not say that morvane-sim is left out: $(cat "$build/configure.log")"

# What `make run` would do, without doing it.
run=$(make -s -C "$source_dir" -n BUILD="$build" run)
grep -q -- "--target morvane\$" <<< "$run" || fail "make run builds more than morvane: $run"
grep -q "^$build/morvane;" <<< "$run" || fail "make run does not start morvane: $run"
! grep -q "setup.sh" <<< "$run" || fail "make run runs the tests' set-up: $run"
# The whole dry run kept, then its first line: a head that closed the pipe
# early would end make with SIGPIPE, which pipefail takes for a failure.
test_steps=$(make -s -C "$source_dir" -n BUILD="$build" test)
[ "${test_steps%%$'\n'*}" = "bash tools/setup.sh" ] ||
  fail "make test does not set itself up first: $test_steps"

# The compile lines of that target: the designer's sources, nothing else.
# (A dry run stops at the first library it did not make; by then every
# compile line has been shown.)
# The dry run ends in failure there, so its text is kept first and read after:
# in a pipeline, pipefail would take that failure for the grep's.
dry_run=$(cmake --build "$build" --target morvane -- -n 2>/dev/null || true)
compiles=$(grep -oE -- " -c [^ ]+\.cc" <<< "$dry_run" || true)
grep -q "/driver/main\.cc\$" <<< "$compiles" || fail "driver/main.cc is not compiled: $compiles"
others=$(grep -vE "/(format|platform|values|ask|design|output|driver)/[a-z0-9_]+\.cc\$" <<< "$compiles" || true)
[ -z "$others" ] || fail "make run compiles more than morvane: $others"
if grep -q -- "-Werror" <<< "$dry_run"; then
  fail "a user's build turns warnings into errors"
fi
echo "ok: make run compiles $(wc -l <<< "$compiles") sources, all morvane's"
