#!/usr/bin/env bash
# Installs what is missing, checks that every C++ source is formatted as
# .clang-format says, builds and runs every test: a normal build with warnings
# as errors (the benchmarks too), each benchmark once in its short form, then
# the same tests under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, then under ThreadSanitizer, then a short run of
# each fuzz target. Each stage says how long it took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen

stage_start=$SECONDS
stage_name=""
# stage <name>: ends the stage before (saying its time) and starts the next.
stage() {
  [ -n "$stage_name" ] && echo "   ($stage_name: $((SECONDS - stage_start)) s)"
  stage_name=$1
  stage_start=$SECONDS
  echo "== $1"
}
trap '[ -n "$stage_name" ] && echo "   ($stage_name: $((SECONDS - stage_start)) s; all stages: $SECONDS s)"' EXIT

stage "format check"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
# GCC 12 destroys twice a closure or an awaiter made inside a co_await
# expression: they are named first (src/platform/awaitables.h).
if git grep -nE 'co_await[^;]*(\[[^]]*\] *(\(|\{|mutable)|\b(DelayFor|WorkOnThread|SignalFrom) *[({])' \
  -- '*.cpp' '*.h'; then
  echo "name the closure or awaiter before the co_await (src/platform/awaitables.h)"
  exit 1
fi

stage "build (warnings as errors)"
bash scripts/build.sh build-test -DCAM_WERROR=ON -DCAM_BENCH=ON
stage "tests"
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
stage "benchmarks, short run"
bash scripts/bench_smoke.sh build-test

stage "build with AddressSanitizer and UndefinedBehaviorSanitizer"
bash scripts/build.sh build-asan -DCAM_WERROR=ON -DCAM_SANITIZE=ON -DCAM_BENCH=OFF
stage "tests under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer"
# The sanitizers write what they find, in the test program and in every program
# it starts (the simulated cameras, the program itself), into one folder; any
# report there fails the stage, also one from a child whose exit nobody checks.
# sanitizer_run <build folder> <options variable> <options> -- ctest arguments
sanitizer_run() {
  local build=$1 variable=$2 options=$3
  shift 4
  local reports="$root/$build/sanitizer-reports" failed=0
  rm -rf "$reports"
  mkdir -p "$reports"
  env "$variable=$options:log_path=$reports/report" \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" || failed=1
  if compgen -G "$reports/report.*" >/dev/null; then
    echo "sanitizer reports:"
    cat "$reports"/report.*
    failed=1
  fi
  return "$failed"
}
LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1 \
  sanitizer_run build-asan ASAN_OPTIONS "detect_leaks=1" --

stage "build with ThreadSanitizer"
bash scripts/build.sh build-tsan -DCAM_WERROR=ON -DCAM_TSAN=ON -DCAM_BENCH=OFF
stage "tests under ThreadSanitizer"
# die_after_fork=0: the recorder's kill test records in a forked child, which
# the sanitizer cannot check but must let run until the test kills it.
sanitizer_run build-tsan TSAN_OPTIONS \
  "suppressions=$root/scripts/tsan.supp:second_deadlock_stack=1:die_after_fork=0" --

if [ -d fuzz ] && ls fuzz/*.cpp >/dev/null 2>&1; then
  stage "fuzz targets (short run)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCAM_FUZZ=ON -DCAM_BENCH=OFF >/dev/null
  targets=$(for s in fuzz/fuzz_*.cpp; do basename "$s" .cpp; done)
  # shellcheck disable=SC2086
  cmake --build build-fuzz -j "$(nproc)" --target $targets
  for f in build-fuzz/fuzz/fuzz_*; do
    [ -f "$f" ] && [ -x "$f" ] || continue
    name=$(basename "$f")
    # New inputs go to the first folder (the build's), the seeds stay as they are.
    work="build-fuzz/corpus-work/$name"
    mkdir -p "$work"
    seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    if ! "$f" -max_total_time=5 -rss_limit_mb=2048 "$work" "${seeds[@]}" >"build-fuzz/$name.log" 2>&1; then
      echo "fuzz target $name failed:"
      tail -40 "build-fuzz/$name.log"
      exit 1
    fi
    echo "$name: no failure in 5 s"
  done
fi
