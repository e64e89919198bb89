#!/usr/bin/env bash
# bench_smoke.sh [build dir]: runs every benchmark once, in its short form, so
# that none of them breaks unseen. A benchmark fails when it exits non-zero,
# runs past its time bound or does not print its figure lines (a Google
# Benchmark program also when it reports an error). The figures themselves are
# not judged: machines differ. Each run's output is kept in
# <build dir>/bench-smoke/<name>.log. Two run at a time, the longest first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-test}" && pwd)
bench="$build/bench"
logs="$build/bench-smoke"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# No benchmark reaches the user's sound server: bench_audio starts one of its
# own, the others find none and go on without sound.
export PULSE_SERVER="unix:$logs/no-sound-server"
export CAM_DISCOVERY_TARGETS=127.255.255.255

names=()
figures=()
commands=()
bounds=()
# add <name> <bound in s> <figure lines: one extended regex per line> <command...>
add() {
  names+=("$1")
  bounds+=("$2")
  figures+=("$3")
  shift 3
  commands+=("$(printf '%q ' "$@")")
}
# Google Benchmark programs: the smallest time per benchmark; every benchmark
# prints one result line.
gbench() {
  add "$1" 60 '^[A-Za-z_][^ ]* +[0-9.]+ [mun]?s +[0-9.]+ [mun]?s +[0-9]+' \
    "$bench/$1" --benchmark_min_time=0.01 "${@:2}"
}

# bench_gui_stall has no short form of its own yet: its smallest run.
add bench_gui_stall 240 '^path colour steps: longest paint gap [0-9]+ ms, motion recording after [0-9]+ ms
^path firmware update: longest paint gap [0-9]+ ms
^recording 4 slots: shown/received [0-9.]+
^path close: longest paint gap [0-9]+ ms' \
  "$bench/bench_gui_stall" --record-seconds 1 --size 320x240
add bench_audio 120 '^press-to-sound protocol 3: median [0-9]+ ms, worst [0-9]+ ms, [0-9]+ of [0-9]+ played
^press-to-sound protocol 4: median [0-9]+ ms, worst [0-9]+ ms, [0-9]+ of [0-9]+ played
^two cameras [0-9]+ s: [0-9]+ gaps over 50 ms
^cpu: [0-9.]+ s with the sound of two cameras, [0-9.]+ s without' \
  "$bench/bench_audio" --smoke
add bench_video_viewer 90 '^cpu display=.* frames=[1-9][0-9]* .* ffmpeg -threads 1: cpu=[0-9.]+s frames=[1-9][0-9]* .* ratio=[0-9.]+
^audio protocol 3 \(viewer\): blocks=[1-9][0-9]* latency
^audio protocol 4 \(image server, stream mode 3\): blocks=[1-9][0-9]* latency' \
  "$bench/bench_video_viewer" --smoke
add bench_recording 90 '^\| viewing \| .* \| [1-9][0-9]* \(
^\| viewing \+ recording \| .* \| [1-9][0-9]* files,
^recording adds [-0-9.]+ cores
^\| motion switched on -> motion Notify \| [0-9.]+ ms' \
  "$bench/bench_recording" --smoke
add bench_search 90 '^BM_SearchWindow/to_full_list/16/.* ms +[0-9.]+ ms +1 cameras=16
^BM_SearchWindow/to_idle/200/.* ms +[0-9.]+ ms +1 cameras=200' \
  "$bench/bench_search" --smoke
add bench_live_video 60 '^\| 1 \| 640x480 \| 640x480 \| off \| .* \| [1-9][0-9]* \([0-9.]+% of' \
  "$bench/bench_live_video" --smoke
add client_memory.sh 60 '^VmRSS:[[:space:]]+[0-9]+ kB
^VmHWM:[[:space:]]+[0-9]+ kB' \
  bash "$root/bench/client_memory.sh" "$build" 1 3 without-module
gbench bench_motion
gbench bench_startup
gbench bench_recycling
gbench bench_skin
gbench bench_settings
gbench bench_regexpr
add bench_stream_limits 30 '^\| 2 GB Content-Length \| [0-9.]+ s \| [0-9.]+ s \| [0-9.]+ s \| [0-9]+ \|
^\| part without boundary \| [0-9.]+ s .* \| [0-9]+ \|
^\| part header without end \| [0-9.]+ s .* \| [0-9]+ \|' \
  "$bench/bench_stream_limits" --smoke

# Every benchmark under bench/ is in the list above.
for source in "$root"/bench/bench_*.cpp "$root"/bench/*.sh; do
  name=$(basename "$source" .cpp)
  found=0
  for n in "${names[@]}"; do [ "$n" = "$name" ] && found=1; done
  if [ "$found" = 0 ]; then
    echo "bench_smoke.sh: $name has no short run here; add it to the list" >&2
    exit 1
  fi
done

targets=(camsim camclient)
for n in "${names[@]}"; do
  case $n in bench_*) targets+=("$n") ;; esac
done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

rm -rf "$logs"
mkdir -p "$logs"

# run <index>: one benchmark; its verdict goes to <log>.verdict.
run() {
  local i=$1 name=${names[$1]} log="$logs/${names[$1]}.log" start=$SECONDS code=0 missing=""
  timeout -k 10 "${bounds[$i]}" bash -c "${commands[$i]}" >"$log" 2>&1 || code=$?
  while IFS= read -r figure; do
    [ -z "$figure" ] && continue
    grep -Eq -- "$figure" "$log" || missing+="    $figure"$'\n'
  done <<<"${figures[$i]}"
  local verdict="ok" details=""
  if [ "$code" = 124 ] || [ "$code" = 137 ]; then
    verdict="ran past its ${bounds[$i]} s"
  elif [ "$code" != 0 ]; then
    verdict="exit code $code"
  elif grep -q "ERROR OCCURRED" "$log"; then
    verdict="a benchmark reported an error"
  elif [ -n "$missing" ]; then
    verdict="figure lines missing"
    details="  lines it did not print (extended regular expressions):"$'\n'"$missing"
  fi
  printf '%s: %s (%d s)\n%s' "$name" "$verdict" "$((SECONDS - start))" "$details" >"$log.verdict"
}

running=0
for i in "${!names[@]}"; do
  if [ "$running" -ge 2 ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run "$i" &
  running=$((running + 1))
done
wait

failed=0
for name in "${names[@]}"; do
  verdict=$(cat "$logs/$name.log.verdict")
  echo "$verdict"
  case $(head -1 "$logs/$name.log.verdict") in
    "$name: ok "*) ;;
    *)
      failed=1
      echo "  last lines of $logs/$name.log:"
      tail -20 "$logs/$name.log" | sed 's/^/    /'
      ;;
  esac
done
exit "$failed"
