#!/usr/bin/env bash
# Suspend and resume of the sample applications: the size of each one's snapshot, taken at the
# middle of its test script, and the CPU time (user and system) of whole headless runs: a cold
# start (start, first paint, end), the first half of the script played to its end, the same
# half ending in a suspend, and a resumed start (rebuild from the snapshot, end). The time to
# write is the suspending run less the plain half; resume compares with the cold start. CPU time
# rather than wall-clock time keeps the figures steady on a busy machine. Where valgrind is
# installed, the instructions of a cold start and of a resumed one are counted too: they do not
# vary from run to run, and they leave out what every process pays alike (exec, the dynamic
# linker's work, page faults), which makes up most of a start's few milliseconds.
#
#   bench/snapshot.sh            MIVO_BUILD_DIR (default build), BENCH_REPS (default 5; median)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${MIVO_BUILD_DIR:-$root/build}
reps=${BENCH_REPS:-5}
export GRX20DRV="memory gw 160 gh 160" MIVO_CATALOGS=none
unset DISPLAY WAYLAND_DISPLAY MIVO_SCREENSHOT MIVO_RECORD MIVO_CONSOLE MIVO_SNAPSHOT
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Median CPU milliseconds of `reps` runs of mivo with the given script and arguments, the
# snapshot copied from SOURCE first when one is given.
median_ms() {
    local script=$1 source=$2
    shift 2
    local times=() TIMEFORMAT='%3U %3S' t
    for ((i = 0; i < reps; i++)); do
        [[ -n $source ]] && cp "$source" "$work/app.snap"
        t=$({ time (cd "$work" && MIVO_EVENTS=$script MIVO_SNAPSHOT=$work/app.snap \
            "$build/mivo" "$@" >/dev/null 2>&1 || true); } 2>&1)
        times+=("$(awk '{printf "%.1f", ($1 + $2) * 1000}' <<<"$t")")
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((reps + 1) / 2))p"
}

# Millions of instructions of one run (callgrind), the snapshot copied from SOURCE first when one
# is given; "-" without valgrind.
instructions() {
    local script=$1 source=$2
    shift 2
    if ! command -v valgrind >/dev/null; then
        echo -
        return
    fi
    [[ -n $source ]] && cp "$source" "$work/app.snap"
    (cd "$work" && MIVO_EVENTS=$script MIVO_SNAPSHOT=$work/app.snap valgrind --tool=callgrind \
        --callgrind-out-file=/dev/null "$build/mivo" "$@" 2>&1 >/dev/null || true) |
        sed -n 's/.*I *refs: *//p' | tr -d , | awk '{printf "%.2f", $1 / 1e6}'
}

printf '%-11s %9s %8s %8s %9s %10s %11s %13s\n' app snapshot "cold ms" "half ms" "write ms" \
    "resume ms" "cold Minsn" "resume Minsn"
for spec in scribble:Scribble clock:Clock puzzle:Puzzle calculator:Calculator notes:Notes; do
    app=${spec%%:*} class=${spec#*:}
    echo "10:08:30" >"$work/clock.txt"
    mkdir -p "$work/notes" && echo "Milk, bread, apples and tea" >"$work/notes/shopping.txt"
    grep -v '^\s*#' "$root/tests/apps/$app.events" | grep -v '^\s*$' >"$work/all.events"
    half=$(($(wc -l <"$work/all.events") / 2))
    head -n "$half" "$work/all.events" >"$work/half.events"
    { cat "$work/half.events"; echo suspend; } >"$work/suspend.events"
    : >"$work/empty.events"
    args=("$class" "$build/apps/$app.tsk")

    rm -f "$work/app.snap"
    cold=$(median_ms "$work/empty.events" "" "${args[@]}")
    halfRun=$(median_ms "$work/half.events" "" "${args[@]}")
    suspended=$(median_ms "$work/suspend.events" "" "${args[@]}")
    (cd "$work" && MIVO_EVENTS=$work/suspend.events MIVO_SNAPSHOT=$work/keep.snap \
        "$build/mivo" "${args[@]}" >/dev/null 2>&1)
    size=$(stat -c %s "$work/keep.snap")
    resume=$(median_ms "$work/empty.events" "$work/keep.snap" "${args[@]}")
    write=$(awk -v a="$suspended" -v b="$halfRun" 'BEGIN { printf "%.1f", a - b }')
    rm -f "$work/app.snap"
    coldInsn=$(instructions "$work/empty.events" "" "${args[@]}")
    resumeInsn=$(instructions "$work/empty.events" "$work/keep.snap" "${args[@]}")
    printf '%-11s %9s %8s %8s %9s %10s %11s %13s\n' "$app" "$size" "$cold" "$halfRun" "$write" \
        "$resume" "$coldInsn" "$resumeInsn"
done
