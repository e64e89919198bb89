#!/usr/bin/env bash
# client_memory.sh [build dir] [streams] [seconds] [without-module]: the
# memory of the real program. Starts the client from a program folder of its
# own (the build's camclient, its web-page module unless "without-module" is
# given, and the resources), with `streams` slots
# (0 to 4) showing simulated cameras (camsim on loopback, 640x480 at 25 fps),
# waits `seconds` (default 20) and prints its resident memory (VmRSS, VmHWM),
# the largest mappings by resident size (/proc/<pid>/smaps) and whether Qt
# WebEngine is mapped. Runs on the display it is given (DISPLAY, or
# QT_QPA_PLATFORM=offscreen).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
streams=${2:-0}
seconds=${3:-20}
module=${4:-with-module}
work=$(mktemp -d)
sim=
client=
cleanup() {
  for pid in $client $sim; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$root/resources/." "$work/"
ln "$build/camclient" "$work/camclient" 2>/dev/null || cp "$build/camclient" "$work/camclient"
if [ "$module" != without-module ] && [ -f "$build/camwebpage.so" ]; then
  ln "$build/camwebpage.so" "$work/camwebpage.so" 2>/dev/null || cp "$build/camwebpage.so" "$work/"
fi
: >"$work/main.ini"
if [ "$streams" -gt 0 ]; then
  # A loopback network of this run's own, from its process id.
  net="127.$(($$ % 200 + 20)).$(($$ / 200 % 250 + 1))"
  "$build/tools/camsim/camsim" --cameras "$streams" --address "$net.2" --port 0 \
    --port-file "$work/ports" --loop-frames 50 --discovery-port -1 --quiet >"$work/camsim.log" 2>&1 &
  sim=$!
  for _ in $(seq 100); do [ -s "$work/ports" ] && break; sleep 0.1; done
  while read -r k address port; do
    printf '[Cam%s]\nEnable=True\nAssign=True\nUserName=admin\nPassword=admin\nIPAddress=%s\nPort=%s\nServerName=Sim %s\n' \
      "$k" "$address" "$port" "$k" >>"$work/main.ini"
  done <"$work/ports"
fi
CAM_DISCOVERY_TARGETS=127.255.255.255 "$work/camclient" >"$work/client.log" 2>&1 &
client=$!
sleep "$seconds"
if ! kill -0 "$client" 2>/dev/null; then
  echo "the client ended early:" >&2
  cat "$work/client.log" >&2
  exit 1
fi
echo "streams: $streams, after ${seconds} s"
grep -E '^(VmRSS|VmHWM|RssAnon|RssFile|RssShmem)' "/proc/$client/status"
echo "Qt WebEngine mapped: $(grep -c 'libQt6WebEngine' "/proc/$client/maps" || true) mappings"
echo "largest mappings (resident kB, summed per file):"
awk '/^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : "[anon]" }
     /^Rss:/ { rss[name] += $2 }
     END { for (n in rss) if (rss[n] >= 500) printf "%8d  %s\n", rss[n], n }' \
  "/proc/$client/smaps" | sort -rn | head -25
