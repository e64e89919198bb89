#!/usr/bin/env bash
# Installs what is missing, builds the client and what it loads (its
# resources and web-page module; no tests, benchmarks or tools) into build/
# and starts it. Its settings and recordings are kept outside build/ (see
# docs/user-guide.md, "Where files go").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh build -- camclient resources
echo "Settings, event logs and recordings are kept in ${XDG_DATA_HOME:-$HOME/.local/share}/camclient"
exec build/camclient "$@"
