#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts four simulated cameras
# on this machine (tools/camsim/demo.ini) and the client beside them. The
# client's camera search stays on this machine. Stops the cameras when the
# client ends. When a client already runs from this folder, it shows its panel
# and the demo says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh build -- camclient resources camsim
echo "Settings, event logs and recordings are kept in ${XDG_DATA_HOME:-$HOME/.local/share}/camclient"
build/tools/camsim/camsim --config tools/camsim/demo.ini --quiet &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
status=0
CAM_DISCOVERY_TARGETS=127.255.255.255 build/camclient "$@" || status=$?
if [ "$status" -eq 3 ]; then
  # The client already runs on this folder (started by scripts/run.sh, or an
  # earlier demo): it was asked to show its panel, and runs on with the
  # cameras it has. The simulated cameras of this demo end here.
  echo "demo: a client already runs from $root/build; its panel was brought to the front." >&2
  echo "demo: end that client first to run the demo with its four simulated cameras." >&2
fi
exit "$status"
