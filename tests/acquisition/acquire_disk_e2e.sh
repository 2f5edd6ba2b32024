#!/bin/bash
# Real-time casts through the command-line tool on a small disk (a tmpfs in a private mount
# namespace) against the simulated probe:
#   refuse  a disk below the free-space floor: the start is refused with a message and the data
#           root is as it was (no lock, no reserve, no empty files or folders);
#   freed   the disk fills mid-cast and is freed a few seconds later: the live line shows the
#           alarm while it is full, the bytes kept in memory are written when it takes them
#           again, the end line counts 0 bytes lost and the stored cast's raw file is every byte
#           the probe sent;
#   full    the disk fills mid-cast for good: the alarm on the live line, the end line counts
#           the bytes the raw file lacks, and the cast is stored with the bytes that reached it,
#           a contiguous part of what the probe sent from its first frame on.
# Needs to mount (root in a private mount namespace); says so and skips (77) otherwise.
# Usage: acquire_disk_e2e.sh MAREVO-CLI MAREVO-PROBESIM refuse|freed|full
set -euo pipefail
if [ -z "${MAREVO_DISK_E2E_INSIDE:-}" ]; then
    if ! unshare -m true 2>/dev/null; then
        echo "acquire_disk_e2e: no private mount namespace here; skipped"
        exit 77
    fi
    MAREVO_DISK_E2E_INSIDE=1 exec unshare -m bash "$0" "$@"
fi
cli=$(readlink -f "$1")
sim=$(readlink -f "$2")
mode=$3
. "$(dirname "$0")/e2e_lib.sh"
e2e_label=$mode

small=$work/small
mkdir -p "$small" "$work/s"
size=24m
[ "$mode" = refuse ] && size=4m
if ! mount -t tmpfs -o size=$size tmpfs "$small" 2>/dev/null; then
    echo "acquire_disk_e2e: cannot mount a tmpfs; skipped"
    exit 77
fi
trap 'umount -l "$small" 2>/dev/null || true; e2e_cleanup' EXIT

root=$small/data
"$cli" --data-root "$root" -q init >/dev/null
"$cli" --data-root "$root" -q --yes cruise new CR >/dev/null
raw=$root/CR/raw/CR001.raw
launch_sim "$work/sim.out" --rate 32 --bottom 40 --duration 120 --capture "$work/s" --quiet
# What the data root holds, but the event logs each run adds.
listing() { (cd "$root" && find . ! -name 'log_*.txt' | LC_ALL=C sort); }
# live_lines TEXT: the live lines so far that hold TEXT.
live_lines() { grep '^Run ' "$work/acquire.out" | grep -c "$1" || true; }

if [ "$mode" = refuse ]; then
    listing >"$work/before"
    status=0
    "$cli" --data-root "$root" acquire --cruise CR --probe-port "$probe" --seconds 600 \
        >"$work/acquire.out" 2>&1 || status=$?
    [ "$status" = 1 ] || fail "acquire ended with $status, not 1"
    grep -q 'Not enough disk space for the cast' "$work/acquire.out" || fail "no message"
    listing >"$work/after"
    diff "$work/before" "$work/after" >&2 || fail "the refused cast left files behind"
    echo "acquire_disk refuse: refused, nothing left"
    exit 0
fi

"$cli" --data-root "$root" acquire --cruise CR --probe-port "$probe" --seconds 16 \
    >"$work/acquire.out" 2>&1 </dev/null &
clipid=$!
for _ in $(seq 600); do
    [ "$(live_lines .)" -ge 20 ] && break
    sleep 0.05
done
[ "$(live_lines .)" -ge 20 ] || fail "the cast did not run"
[ -f "$root/Cast.reserve" ] || fail "no reserve for the end of the cast"
# Everything the disk has left goes to the filler.
head -c 100000000 /dev/zero >"$small/filler" 2>/dev/null || true
for _ in $(seq 200); do
    [ "$(live_lines 'ALARM RAW FILE WRITE FAILED')" -ge 3 ] && break
    sleep 0.05
done
[ "$(live_lines 'ALARM RAW FILE WRITE FAILED')" -ge 3 ] || fail "no alarm on the live line"
if [ "$mode" = freed ]; then
    sleep 3
    rm -f "$small/filler"
fi
status=0
wait "$clipid" || status=$?
clipid=
stop_sim
[ "$status" = 0 ] || fail "acquire ended with $status"
end=$(grep '^end (' "$work/acquire.out") || fail "no end line"
grep -q ', cast stored' <<<"$end" || fail "the cast was not stored: $end"
frames=$(sed -E 's/.*: ([0-9]+) frames.*/\1/' <<<"$end")
lost=$(sed -E 's/.* ([0-9]+) bytes lost.*/\1/' <<<"$end")
size=$(stat -c %s "$raw")
# Every byte received is in the raw file or counted lost.
[ $((size + lost)) = $((frames * 40)) ] ||
    fail "$size bytes in the raw file and $lost lost, but $frames frames received"
# The raw file is what the probe sent from its first frame on, without a hole.
python3 - "$raw" "$work/s/probe.bytes" <<'PY' || fail "the raw file is not the bytes sent"
import sys
raw = open(sys.argv[1], "rb").read()
sent = open(sys.argv[2], "rb").read()
at = sent.find(raw)
print(f"raw {len(raw)} bytes, sent {len(sent)} from {at}")
ok = len(raw) >= 40 * 64 and at > 0
sys.exit(0 if ok and all(0 < b < 0x80 for b in sent[:at]) else 1)
PY
if [ "$mode" = freed ]; then
    [ "$lost" = 0 ] || fail "$lost bytes lost although the disk was freed"
    # Once freed, the alarm is over.
    last=$(grep '^Run ' "$work/acquire.out" | tail -n 1)
    grep -q ALARM <<<"$last" && fail "the alarm is still on: $last"
else
    [ "$lost" -gt 0 ] || fail "no bytes counted lost on a disk full for good"
fi
rm -f "$small/filler"
[ ! -e "$root/Cast.reserve" ] || fail "the reserve is left behind"
"$cli" --data-root "$root" cruise show CR | grep -q '^casts      1' ||
    fail "the cruise does not list the cast"
[ -f "$root/CR/bin/CR001.bin" ] || fail "no binary file"
echo "acquire_disk $mode: $size raw bytes, $lost lost"
