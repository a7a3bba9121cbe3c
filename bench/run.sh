#!/usr/bin/env bash
# Times the benchmark kernels on Mivo and, from the same class files, on the JDK's interpreters
# (JDK 17's java -Xint and java -zero; where installed, a current JDK's -Xint and JDK 17's -Xint
# with -XX:StackShadowPages=10), side by side in one run, and prints Mivo's time over each peer's
# per kernel and as a geometric mean: first the kernel time inside the process (after one warm-up
# run, so start-up is not counted), then the wall-clock and CPU time of a whole process that runs
# the kernel once, their peak memory (max RSS), and last the whole-process time and memory of a
# trivial run (the empty kernel). Then Mivo alone: the code area's use after each kernel, and the
# time of one full collection of a nearly full object heap of the handheld's default size.
#
#   bench/run.sh [kernel...]      all kernels when none is named
#
# Environment: MIVO_BUILD_DIR (default build), BENCH_REPS (runs per figure, default 3; the
# median is shown), BENCH_HEAP (Mivo's object heap in bytes, default the runner's 4 MiB).
# Progress goes to standard error, the tables to standard output. Exits non-zero only when
# something could not be built or a kernel failed to run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${MIVO_BUILD_DIR:-$root/build}
reps=${BENCH_REPS:-3}
# The kernels keep nothing: no catalog folder is made in the home folder.
export MIVO_CATALOGS=none

# Kernel and size; each size takes Mivo about 0.3 to 0.6 s of CPU time.
kernels=(
    IntLoop:8000000
    CallStatic:3000000
    CallVirtual:4000000
    CallInterface:1200000
    FieldAccess:5000000
    ArrayAccess:20000
    FloatMath:15000000
    Alloc:7000000
    Strings:120000
    Sieve:800
    BinaryTrees:14
)
if (($#)); then
    chosen=()
    for name in "$@"; do
        found=""
        for k in "${kernels[@]}"; do
            if [[ ${k%%:*} == "$name" ]]; then chosen+=("$k"); found=1; fi
        done
        if [[ -z $found ]]; then
            echo "bench: no kernel $name (have: ${kernels[*]%%:*})" >&2
            exit 2
        fi
    done
    kernels=("${chosen[@]}")
fi

log() { echo "bench: $*" >&2; }

# --- What the runs need -------------------------------------------------------------------------

"$root/scripts/deps.sh" --bench

# The JDK that has the Zero VM; its java also runs -Xint.
zero_lib=$(dpkg -L openjdk-17-jre-zero 2>/dev/null | grep '/zero/libjvm\.so$' | head -n 1 || true)
if [[ -z $zero_lib ]]; then
    log "the Zero VM (openjdk-17-jre-zero) is not installed"
    exit 1
fi
java=$(dirname "$(dirname "$(dirname "$zero_lib")")")/bin/java
if [[ ! -x $java ]]; then
    log "no java beside $zero_lib"
    exit 1
fi

# JDK 17's -Xint touches 20 stack pages on every method entry, which makes its calls several
# times dearer than a current JDK's; the same interpreter with 10 shows what that costs.
java_major() { "$1" -XshowSettings:properties -version 2>&1 |
    sed -n 's/^ *java\.specification\.version = \([0-9]*\).*/\1/p' | head -n 1; }
shadow=""
if [[ $(java_major "$java") == 17 ]]; then shadow=1; fi
# A current JDK (21 or later; the newest found) for its template interpreter.
current_java=""
current_major=0
for candidate in /usr/lib/jvm/*/bin/java /opt/*/bin/java /opt/*/*/bin/java; do
    [[ -x $candidate ]] || continue
    major=$(java_major "$candidate")
    if [[ -n $major ]] && ((major >= 21 && major > current_major)); then
        current_java=$candidate
        current_major=$major
    fi
done

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
# Figures from a debug, sanitizer or collector-stress build say nothing about speed.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
build_type=$(cache_value CMAKE_BUILD_TYPE)
if [[ $build_type != Release && $build_type != RelWithDebInfo ]] ||
    [[ $(cache_value MIVO_SANITIZE) == ON || $(cache_value MIVO_GC_STRESS) == ON ]]; then
    log "warning: $build is a ${build_type:-default} build with" \
        "MIVO_SANITIZE=$(cache_value MIVO_SANITIZE) MIVO_GC_STRESS=$(cache_value MIVO_GC_STRESS);" \
        "Mivo's figures will not be representative"
fi
cmake --build "$build" -j2 --target mivo_bench >&2

runner=$build/bench/bench_runner
meter=$build/bench/bench_measure
library=$build/mivo.tsk
archive=$build/bench/kernels.tsk
classpath=$build/bench/jdk-runner:$build/bench/bench_kernels.classes
for f in "$runner" "$meter" "$library" "$archive" "$build/bench/jdk-runner/JdkRunner.class"; do
    if [[ ! -e $f ]]; then
        log "missing $f after the build"
        exit 1
    fi
done
heap_args=()
if [[ -n ${BENCH_HEAP:-} ]]; then heap_args=(--heap "$BENCH_HEAP"); fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

machines=(mivo xint zero)
declare -A label=([mivo]=Mivo [xint]=Xint17 [zero]=zero17)
if [[ -n $current_java ]]; then
    machines+=(xcur)
    label[xcur]=Xint$current_major
else
    log "no JDK 21 or later found under /usr/lib/jvm or /opt: no current -Xint column"
fi
if [[ -n $shadow ]]; then
    machines+=(xss)
    label[xss]=Xint17ss10
fi

# Runs one kernel on one machine; prints "<result> <kernel ms> <kernel CPU ms> <process ms>
# <process CPU ms> <max RSS KiB> <code area bytes in use> <code area peak bytes>".
# The process figures come from bench_measure, which runs the whole command as its child (CPU is
# user + sys of the process and its threads, the RSS its peak resident memory). The code area
# figures are Mivo's only ("-" for the JDK).
run_one() { # machine mode(warm|once) kernel n
    local machine=$1 mode=$2 kernel=$3 n=$4 once=() cmd real cpu rss res k kc used peak
    if [[ $mode == once ]]; then once=(--once); fi
    case $machine in
        mivo) cmd=("$runner" "${once[@]}" "${heap_args[@]}" "$library" "$archive" "$kernel" "$n") ;;
        xint) cmd=("$java" -Xint -cp "$classpath" JdkRunner "${once[@]}" "$kernel" "$n") ;;
        zero) cmd=("$java" -zero -cp "$classpath" JdkRunner "${once[@]}" "$kernel" "$n") ;;
        xcur) cmd=("$current_java" -Xint -cp "$classpath" JdkRunner "${once[@]}" "$kernel" "$n") ;;
        xss)
            cmd=("$java" -Xint -XX:StackShadowPages=10 -cp "$classpath" JdkRunner "${once[@]}"
                "$kernel" "$n")
            ;;
    esac
    if ! "$meter" "$scratch/time" "${cmd[@]}" >"$scratch/out" 2>"$scratch/err"; then
        log "$kernel failed on ${label[$machine]}:"
        cat "$scratch/err" >&2
        return 1
    fi
    read -r real cpu rss <"$scratch/time"
    read -r res k kc used peak _ <"$scratch/out"
    awk -v res="$res" -v k="$k" -v kc="$kc" -v r="$real" -v c="$cpu" -v rss="$rss" \
        -v used="${used:--}" -v peak="${peak:--}" \
        'BEGIN { printf "%s %s %s %.1f %.1f %d %s %s\n", res, k, kc, r, c, rss, used, peak }'
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A kernel_ms kernel_cpu_ms process_ms cpu_ms rss_kib code_used code_peak result
failed=0
mismatch=0

# Every figure is the median of $reps runs; the machines take turns within each round so that a
# change in the machine's load touches all of them alike.
# shellcheck disable=SC2086 # the lists of figures are split on purpose
measure() { # mode kernel n
    local mode=$1 kernel=$2 n=$3 m r line res k kc p c rss used peak
    declare -A ks=() kcs=() ps=() cs=() rs=()
    for ((r = 0; r < reps; r++)); do
        for m in "${machines[@]}"; do
            if ! line=$(run_one "$m" "$mode" "$kernel" "$n"); then
                failed=1
                return 1
            fi
            read -r res k kc p c rss used peak <<<"$line"
            ks[$m]+="$k "
            kcs[$m]+="$kc "
            ps[$m]+="$p "
            cs[$m]+="$c "
            rs[$m]+="$rss "
            # The code area after the kernel's timed run; every run leaves the same.
            if [[ $m == mivo && $mode == warm ]]; then
                code_used[$kernel]=$used
                code_peak[$kernel]=$peak
            fi
            if [[ -z ${result[$kernel]:-} ]]; then
                result[$kernel]=$res
            elif [[ $res != "${result[$kernel]}" ]]; then
                echo "WARNING: $kernel gives $res on ${label[$m]} but ${result[$kernel]} on Mivo" \
                    "(${mode} run)"
                mismatch=1
            fi
        done
    done
    for m in "${machines[@]}"; do
        if [[ $mode == warm ]]; then
            kernel_ms[$kernel.$m]=$(median ${ks[$m]})
            kernel_cpu_ms[$kernel.$m]=$(median ${kcs[$m]})
        fi
        process_ms[$kernel.$mode.$m]=$(median ${ps[$m]})
        cpu_ms[$kernel.$mode.$m]=$(median ${cs[$m]})
        rss_kib[$kernel.$mode.$m]=$(median ${rs[$m]})
    done
}

log "$reps runs per figure; Mivo: $runner; JDK 17: $java; current JDK: ${current_java:-none}"
measured=()
for k in "${kernels[@]}"; do
    kernel=${k%%:*}
    n=${k#*:}
    log "$kernel $n"
    if measure warm "$kernel" "$n" && measure once "$kernel" "$n"; then
        measured+=("$k")
    fi
done
log "Empty (trivial run)"
measure once Empty 0 || true
log "collection time"
gc_line=$("$runner" --gc-time "$library" "$archive") || {
    log "the collection timing failed"
    failed=1
}

# --- Tables ---------------------------------------------------------------------------------------

# Prints one table from lines "kernel n mivo peer..." on standard input (the peers in the order of
# $machines), with Mivo's ratio to each peer and their geometric means. A peer's figure of 0 (the
# JDK's CPU time comes in 10 ms steps) gives no ratio.
table() {
    local names=() m
    for m in "${machines[@]}"; do names+=("${label[$m]}"); done
    awk -v labels="${names[*]}" '
        BEGIN {
            m = split(labels, name, " ")
            printf "%-14s %9s", "kernel", "n"
            for (i = 1; i <= m; i++) printf " %10s", name[i]
            for (i = 2; i <= m; i++) printf " %15s", "Mivo/" name[i]
            printf "\n"
        }
        {
            printf "%-14s %9s", $1, $2
            for (i = 1; i <= m; i++) printf " %10.1f", $(i + 2)
            for (i = 2; i <= m; i++) {
                if ($(i + 2) > 0) {
                    r = $3 / $(i + 2); printf " %15.3f", r; l[i] += log(r); c[i]++
                } else {
                    printf " %15s", "n/a"
                }
            }
            printf "\n"
        }
        END {
            if (NR) {
                printf "%-14s %9s", "geometric mean", ""
                for (i = 1; i <= m; i++) printf " %10s", ""
                for (i = 2; i <= m; i++) {
                    if (c[i]) printf " %15.3f", exp(l[i] / c[i]); else printf " %15s", "n/a"
                }
                printf "\n"
            }
        }'
}

# One table: its title lines, then the array and key suffix its figures come from.
figures() {
    local -n values=$1
    local suffix=$2 line m
    for k in "${measured[@]}"; do
        kernel=${k%%:*}
        line="$kernel ${k#*:}"
        for m in "${machines[@]}"; do line+=" ${values[$kernel$suffix.$m]}"; done
        echo "$line"
    done | table
}

echo
echo "Peers: Xint17 and zero17 are JDK 17's java -Xint and -zero ($java);" \
    "Xint17ss10 its -Xint with -XX:StackShadowPages=10;" \
    "Xint$current_major a current JDK's -Xint (${current_java:-none installed})"

echo
echo "Kernel time in ms (median of $reps; in-process, after one warm-up run)"
figures kernel_ms ""

echo
echo "Kernel CPU time in ms (the same runs; process CPU time, so less disturbed by other load;"
echo "the JDK's is counted in 10 ms steps and includes its collector threads)"
figures kernel_cpu_ms ""

echo
echo "Whole-process time in ms (median of $reps; start-up, one cold run of the kernel, exit)"
figures process_ms .once

echo
echo "Whole-process CPU time in ms (user + sys of the same runs; less disturbed by other load)"
figures cpu_ms .once

echo
echo "Whole-process peak memory (max RSS) in KiB (median of $reps; the runs of the table above)"
figures rss_kib .once

echo
echo "Code area after the kernel's runs, in bytes (Mivo; in use and peak; n/a: no code area)"
printf '%-14s %9s %12s %12s\n' kernel n "in use" peak
for k in "${measured[@]}"; do
    kernel=${k%%:*}
    printf '%-14s %9s %12s %12s\n' "$kernel" "${k#*:}" "${code_used[$kernel]}" \
        "${code_peak[$kernel]}"
done

echo
if [[ -n ${gc_line:-} ]]; then
    echo "Full collection (Mivo, default object heap): $gc_line"
    echo
fi
if [[ -n ${process_ms[Empty.once.mivo]:-} ]]; then
    times=() memories=()
    for m in "${machines[@]}"; do
        times+=("${label[$m]} ${process_ms[Empty.once.$m]} (CPU ${cpu_ms[Empty.once.$m]})")
        memories+=("${label[$m]} ${rss_kib[Empty.once.$m]}")
    done
    joined() { # items..., separated by commas
        local out=$1
        shift
        for item in "$@"; do out+=", $item"; done
        echo "$out"
    }
    echo "Trivial run, whole process in ms (median of $reps): $(joined "${times[@]}")"
    echo "Trivial run, whole-process peak memory in KiB: $(joined "${memories[@]}")"
    echo "  (Mivo: bench_runner on the empty kernel, standing in for build/mivo on a trivial" \
        "application: maps mivo.tsk and the kernels, VmInit, loads String and the class, VmFree)"
fi
if ((mismatch)); then echo "WARNING: some kernels gave different results on Mivo and the JDK"; fi
if ((failed)); then
    log "some kernels failed to run"
    exit 1
fi
