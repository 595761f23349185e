#!/usr/bin/env bash
# Installs what is needed, builds, prepares a working folder with a demonstration
# database and starts the program there. The demo's entry code is printed before the
# program starts. Without a display, the program runs on a virtual one (Xvfb).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" --target agency dbtool cidr-sim
build=${BUILD_DIR:-$here/build}
work=${DEMO_DIR:-$here/demo}
mkdir -p "$work"
if [ ! -f "$work/DB.MDB" ]; then
  "$build/dbtool" create-demo "$work/DB.MDB"
fi
echo "Demo working folder: $work (entry code: 1234)"
echo "Caller-ID simulator: from another terminal, $build/cidr-sim help (see README)"
cd "$work"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$build/agency"
fi
exec "$build/agency"
