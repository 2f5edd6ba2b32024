#!/bin/bash
# Every writer of marevo-cli on a full disk: a small tmpfs mounted in a private mount namespace
# receives the outputs. Each write must fail with exit 1 and a message, leave the file it would
# replace as it was and leave nothing else behind (no temporary, no cut file), and never crash.
#
#     full_disk.sh path/to/marevo-cli
#
# Needs to mount (root in a private mount namespace); says so and skips (77) otherwise.
set -u
cli=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
recordings="$here/../data/replay/recordings"

if [ -z "${MAREVO_FULL_DISK_INSIDE:-}" ]; then
    if ! unshare -m true 2>/dev/null; then
        echo "full_disk: no private mount namespace here; skipped"
        exit 77
    fi
    MAREVO_FULL_DISK_INSIDE=1 exec unshare -m bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'umount "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
root="$work/root"
small="$work/small"
mkdir -p "$small" "$work/in"
if ! mount -t tmpfs -o size=8m tmpfs "$small" 2>/dev/null; then
    echo "full_disk: cannot mount a tmpfs; skipped"
    exit 77
fi

export MAREVO_CLOCK_START=46000.5 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
run() { "$cli" --data-root "$root" -q "$@"; }

run init >/dev/null || fail "init"
run cruise new Exp >/dev/null || fail "cruise new"
cp "$recordings"/df6-real-cut.* "$work/in/"
run import "$work/in/df6-real-cut.raw" --cruise Exp >/dev/null || fail "import"

# Each writer: its arguments with OUT for the output file.
writers=(
    "export Exp 1 OUT.txt"
    "export Exp 1 OUT.nc"
    "export Exp 1 OUT.odv --format odv"
    "plot Exp 1 OUT.png"
    "plot Exp 1 OUT.pdf"
    "plot Exp 1 OUT.svg"
    "print-plot Exp 1 OUT.pdf"
    "cruise export-headers Exp OUT.txt"
    "batch make OUT.bal 'Read Bin'"
)

# The disk filled up to `free` bytes.
fill() {
    rm -f "$small/filler"
    head -c 20000000 /dev/zero >"$small/filler" 2>/dev/null
    [ "$1" -gt 0 ] && truncate -s "-$1" "$small/filler"
    sync
}

for w in "${writers[@]}"; do
    for free in 0 4096 12288; do
        rm -rf "$small"/*
        out="$small/previous"
        args=${w//OUT/$out}
        # A good file first, which the failed write must leave as it was.
        eval "run $args" >/dev/null 2>&1 || { fail "$w: the first write"; continue; }
        file=$(ls "$small")
        cp "$small/$file" "$work/kept"
        fill "$free"
        eval "run $args" >"$work/stdout" 2>"$work/stderr"
        status=$?
        rm -f "$small/filler"
        if [ "$status" -eq 0 ]; then
            # A file small enough for the space left may be written; then it must be whole.
            [ "$free" -gt 0 ] || fail "$w on a full disk: exit 0"
            continue
        fi
        [ "$status" -eq 1 ] || fail "$w ($free bytes free): exit $status, not 1"
        [ -s "$work/stderr" ] || fail "$w ($free bytes free): no message"
        cmp -s "$small/$file" "$work/kept" || fail "$w ($free bytes free): the previous file changed"
        left=$(ls -A "$small")
        [ "$left" = "$file" ] || fail "$w ($free bytes free): left $(echo $left)"
    done
done

# The data root itself on the small disk: a rebuild that cannot write keeps the cruise as it was,
# and a cruise that cannot be made leaves nothing of it.
listing() { (cd "$1" && find . | LC_ALL=C sort); }
rm -rf "$small"/*
root="$small/root"
run init >/dev/null || fail "init on the small disk"
run cruise new Exp >/dev/null || fail "cruise new on the small disk"
cp "$recordings"/df6-real-cut.* "$work/in/"
run import "$work/in/df6-real-cut.raw" --cruise Exp >/dev/null || fail "import on the small disk"
cp "$root/Exp/Exp.cru" "$work/cruise"
listing "$root" >"$work/before"
for free in 0 8192 32768; do
    fill "$free"
    run rebuild Exp >"$work/stdout" 2>"$work/stderr"
    status=$?
    if [ "$status" -ne 0 ]; then
        [ "$status" -eq 1 ] || fail "rebuild ($free bytes free): exit $status, not 1"
        cmp -s "$root/Exp/Exp.cru" "$work/cruise" ||
            fail "rebuild ($free bytes free): the cruise file changed"
        listing "$root" >"$work/after"
        diff "$work/before" "$work/after" >&2 || fail "rebuild ($free bytes free): files changed"
    fi
    run cruise new Other >"$work/stdout" 2>"$work/stderr"
    status=$?
    if [ "$status" -ne 0 ]; then
        [ "$status" -eq 1 ] || fail "cruise new ($free bytes free): exit $status, not 1"
        [ ! -e "$root/Other" ] || fail "cruise new ($free bytes free): left $(listing "$root/Other")"
    fi
    rm -rf "$small/filler" "$root/Other"
done

if [ "$failures" -gt 0 ]; then
    echo "full_disk: $failures failures" >&2
    exit 1
fi
echo "full_disk: every writer failed cleanly"
