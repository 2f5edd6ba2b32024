#!/usr/bin/env bash
# The picture of a cast under way for the plot chapter, on a virtual screen of 1280x800 (Xvfb):
# the demo's data root and configuration (pressure downwards, automatic ranges on), the simulated
# instruments connected through Ports.map as `./run.sh demo` does, and the desktop program
# running timed steps (--steps): the record button, OK in the new-cast window and in the
# first-bottle window, and the screen taken while the probe goes down.
#   docs/manual/make-live-plot-screenshot.sh [BUILD_DIR]     (default: build, see ./run.sh build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cli=$build/apps/marevo-cli/marevo-cli
gui=$build/apps/marevo/marevo
sim=$build/apps/probesim/marevo-probesim
work=$(mktemp -d)
root=$work/root
"$cli" --data-root "$root" -q demo >/dev/null
"$sim" --rate 24 --soak 5 --bottom 300 --winch-speed 1.5 --duration 300 --quiet \
  >"$work/devices" 2>/dev/null &
simpid=$!
trap 'kill $simpid 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do
  grep -q '^display ' "$work/devices" && break
  sleep 0.1
done
device_of() { awk -v n="$1" '$1 == n { print $2 }' "$work/devices"; }
"$cli" --data-root "$root" config ports --probe "$(device_of probe)" --gps "$(device_of gps)" \
  --ext "$(device_of par)" --rdr "$(device_of display)" >/dev/null

out=docs/manual/plot-live-cast.png
cat >"$work/steps" <<STEPS
1 trigger StartCast
4 click OK
30 click OK
100 shot $out
101 trigger StopCast
103 click Save and Exit
110 quit
STEPS
xvfb-run -a -s "-screen 0 1280x800x24" "$gui" --data-root "$root" --steps "$work/steps"
echo "wrote $out"
