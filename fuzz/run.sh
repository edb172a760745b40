#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them side by side, each
# for FUZZ_SECONDS (default 60) on a copy of its seed corpus. Exits non-zero
# on any finding: a crash, a broken check, a sanitizer report, a leak or a
# timeout.
# The inputs the fuzzer finds stay in a temporary folder, never in the tree;
# the folder is kept, and named, when a target fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
targets=(answer_line_fuzz terminal_keys_fuzz number_text_fuzz circuit_file_name_fuzz circuit_file_reader_fuzz option_parser_fuzz)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMORVANE_FUZZ=ON -DBUILD_TESTING=OFF -DMORVANE_BENCHMARKS=OFF \
  -DMORVANE_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG"
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/morvane-fuzz.XXXXXX")"

# A report from either sanitizer ends the run, so the fuzzer counts it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"

# Options beyond the common ones: a float is four bytes, an answer line at
# most 255 characters (a few more are tried), a circuit file has keywords.
extra_options() {
  case "$1" in
    number_text_fuzz) echo "-max_len=4" ;;
    answer_line_fuzz | circuit_file_name_fuzz) echo "-max_len=300" ;;
    terminal_keys_fuzz) echo "-max_len=1024" ;;
    circuit_file_reader_fuzz) echo "-max_len=8192 -dict=fuzz/circuit_file_reader.dict" ;;
    option_parser_fuzz) echo "-max_len=512 -dict=fuzz/option_parser.dict" ;;
  esac
}

# Side by side, one process each: a target is single-threaded, and the
# machine has the cores for all of them.
pids=()
for target in "${targets[@]}"; do
  corpus="$work/$target/corpus"
  mkdir -p "$corpus"
  cp fuzz/corpus/"$target"/* "$corpus"/
  # shellcheck disable=SC2046  # the options are separate words
  build-fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$target/" $(extra_options "$target") \
    "$corpus" >"$work/$target/log" 2>&1 &
  pids+=($!)
done
echo "== ${#targets[@]} targets side by side: ${seconds}s each"

failed=()
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  echo "== $target"
  if ! wait "${pids[$i]}"; then
    failed+=("$target")
    tail -n 60 "$work/$target/log"
    # The runner's temporary folder may not outlive the job: show each
    # failing input, small enough to paste into a seed file.
    for input in "$work/$target"/crash-* "$work/$target"/leak-* "$work/$target"/timeout-* "$work/$target"/oom-*; do
      [ -f "$input" ] || continue
      echo "failing input $(basename "$input") ($(wc -c <"$input") bytes), base64:"
      head -c 16384 "$input" | base64
    done
  fi
  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' \
    "$work/$target/log" || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz findings in: ${failed[*]}; inputs and logs kept in $work" >&2
  exit 1
fi
rm -rf "$work"
echo "fuzz: all ${#targets[@]} targets clean for ${seconds}s each"
