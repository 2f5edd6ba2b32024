#!/bin/bash
# A real-time cast with a multi-constellation receiver ($GN) that sends its whole cycle, 1.5 KB,
# once a second, then falls silent: the .ext records carry its fixes while they come and quality
# -1.0 from the GPS time-out on; the cast header's start position is the first fix. A second cast
# with a receiver that never has a fix records no position and leaves the header's unknown.
# Usage: gps_e2e.sh MAREVO-CLI MAREVO-PROBESIM
set -euo pipefail
cli=$1
sim=$2
. "$(dirname "$0")/e2e_lib.sh"

mkdir "$work/capture"
launch_sim "$work/sim.out" --rate 24 --bottom 20 --duration 120 --quiet --gps-talker GN \
    --faults gps-burst=1500,gps-silence=4 --capture "$work/capture"
gps=$(awk '/^gps /{print $2}' "$work/sim.out")
[ -n "$gps" ] || fail "the simulator gave no gps line"

new_root
"$cli" --data-root "$root" --yes acquire --cruise CR --probe-port "$probe" --gps-port "$gps" \
    --seconds 14 >"$work/acquire.out" 2>&1 || fail "acquire ended with $?"
grep -q "^GPS on $gps: latitude, longitude and GPS quality recorded" "$work/acquire.out" ||
    fail "acquire did not say that it records the GPS"
grep -q ', cast stored' "$work/acquire.out" || fail "no clean end report"
"$cli" --data-root "$root" cruise show CR >"$work/cruise.out" 2>&1 || fail "cruise show failed"

python3 - "$root/CR/raw/CR001.ext" "$work/cruise.out" <<'PY' || fail "the GPS records or the header are not as sent"
import struct, sys
data = open(sys.argv[1], "rb").read()
records = [struct.unpack_from("<4f", data, at) for at in range(0, len(data) - 15, 16)]
quality = [r[3] for r in records]
assert len(data) % 16 == 0 and len(records) > 24 * 10, len(data)
first = quality.index(1.0)                   # the first fix
stale = quality.index(-1.0, first)           # the time-out after the silence
# No record claims a fix before the first one or after the time-out; every fix is on the track.
assert all(q == 0.0 for q in quality[:first]), quality[:first]
assert all(q == 1.0 for q in quality[first:stale])
assert all(q == -1.0 for q in quality[stale:]), "a fix after the time-out"
assert len(records) - stale >= 24, "the time-out came too late to be seen"
# Fixes for some seconds (from the cast start to the silence at 4 s), then 5 s of time-out.
assert (stale - first) / 24.0 > 5.5, (first, stale)
for lat, lon in ((r[1], r[2]) for r in records[first:]):
    assert abs(lat + 17.9785) < 1e-3 and abs(lon + 37.2253) < 1e-3, (lat, lon)
# The header's start position is the first fix, as the cruise lists it.
start = f"{records[first][1]:9.5f} {records[first][2]:10.5f}"
line = [l for l in open(sys.argv[2]) if l.startswith("001 ")]
assert line and start in line[0], (start, line)
print(f"fixes from record {first}, invalid from {stale} of {len(records)}")
PY

# The header's start position is the fix the simulator sent, to the float the record carries
# (each second's fix differs from the next in the float's last digits): the exported NetCDF
# gives the header's position as a double.
"$cli" --data-root "$root" -q export CR 1 "$work/cast.nc" >/dev/null || fail "NetCDF export failed"
ncdump -p 9,17 -v latitude,longitude "$work/cast.nc" >"$work/cast.cdl"
python3 - "$root/CR/raw/CR001.ext" "$work/capture/gps.bytes" "$work/cast.cdl" <<'PY' ||
import re, struct, sys
f32 = lambda v: struct.unpack("<f", struct.pack("<f", v))[0]
data = open(sys.argv[1], "rb").read()
records = [struct.unpack_from("<4f", data, at) for at in range(0, len(data) - 15, 16)]
first = next(r for r in records if r[3] == 1.0)
def angle(text, hemi, digits):
    v = int(text[:digits]) + float(text[digits:]) / 60
    return -v if hemi in "SW" else v
sent = set()
for m in re.finditer(rb"\$..GGA,[^,]*,(\d+\.\d+),([NS]),(\d+\.\d+),([EW]),[1-6],",
                     open(sys.argv[2], "rb").read()):
    sent.add((f32(angle(m[1].decode(), m[2].decode(), 2)), f32(angle(m[3].decode(), m[4].decode(), 3))))
assert (first[1], first[2]) in sent, (first, sorted(sent)[:3])
cdl = open(sys.argv[3]).read()
lat = float(re.search(r"\n latitude = ([-0-9.e]+)", cdl)[1])
lon = float(re.search(r"\n longitude = ([-0-9.e]+)", cdl)[1])
assert (f32(lat), f32(lon)) == (first[1], first[2]) and lat == first[1], (lat, lon, first)
print(f"start position {lat} {lon}: the fix sent")
PY
    fail "the header's start position is not the fix sent at the start"

stop_sim
launch_sim "$work/sim2.out" --rate 24 --bottom 20 --duration 120 --quiet --gps-talker GN \
    --faults gps-nofix=0:1000
gps=$(awk '/^gps /{print $2}' "$work/sim2.out")
"$cli" --data-root "$root" --yes acquire --cruise CR --probe-port "$probe" --gps-port "$gps" \
    --seconds 7 >"$work/acquire2.out" 2>&1 || fail "the second acquire ended with $?"
"$cli" --data-root "$root" cruise show CR >"$work/cruise2.out" 2>&1 || fail "cruise show failed"
grep -E '^002 .* unknown ' "$work/cruise2.out" >/dev/null ||
    fail "a cast without a fix shows a position: $(grep '^002 ' "$work/cruise2.out")"
python3 - "$root/CR/raw/CR002.ext" <<'PY' || fail "a record of the receiver without a fix claims one"
import struct, sys
data = open(sys.argv[1], "rb").read()
quality = [struct.unpack_from("<4f", data, at)[3] for at in range(0, len(data) - 15, 16)]
assert quality and all(q in (0.0, -1.0) for q in quality) and quality[-1] == -1.0, set(quality)
PY
echo "gps: $(stat -c %s "$root/CR/raw/CR001.ext") bytes of GPS records"
