#!/usr/bin/env bash
# Starts the built program; without a display it runs under a virtual one.
set -euo pipefail
program=${1:-build/vellicor-panel}
source "$(dirname "$0")/web-engine-env.sh"
if [ -z "${DISPLAY:-}" ]; then
  echo "No display found: starting Vellicor Panel under a virtual X display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$program"
fi
exec "$program"
