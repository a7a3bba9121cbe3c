#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, in build-fuzz/) and runs them, one at a time.
#
#   fuzz/run.sh [SECONDS] [TARGET...]  fuzzes each target SECONDS of wall time (default 60), then
#                                      prints executions and coverage per target. New inputs
#                                      collect in fuzz/work/<target>/, crashes, leaks, time-outs
#                                      and failed checks in fuzz/findings/<target>/.
#   fuzz/run.sh --replay [TARGET...]   runs every input of the committed corpora (once as
#                                      configured, once with every method translated); fails on
#                                      the first input that a target does not survive.
#   fuzz/run.sh --merge [TARGET...]    minimises fuzz/corpus/<target>/ together with
#                                      fuzz/work/<target>/ into a fresh committed corpus; the
#                                      reproducers of fixed findings (finding-*) always stay.
#
# MIVO_FUZZ_BUILD names another build folder; MIVO_FUZZ_FLAGS adds libFuzzer flags to a run.
set -euo pipefail
# One block, read whole before it runs: editing this file during a long run is safe.
{
cd "$(dirname "$0")/.."

build=${MIVO_FUZZ_BUILD:-build-fuzz}
mode=fuzz
seconds=60
case "${1:-}" in
    --replay) mode=replay; shift ;;
    --merge) mode=merge; shift ;;
    ''|*[!0-9]*) ;;
    *) seconds=$1; shift ;;
esac

targets=("$@")
if ((${#targets[@]} == 0)); then
    mapfile -t targets < <(sed -n 's/^mivo_fuzz_target(\([a-z0-9_]*\) .*/\1/p' fuzz/CMakeLists.txt)
fi

if [[ ! -f "$build/build.ninja" ]]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DMIVO_FUZZ=ON -DMIVO_BUILD_TESTS=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# Leaks are findings too; the symbolizer names the lines of a report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

corpus_files() {
    [[ -d "fuzz/corpus/$1" ]] && find "fuzz/corpus/$1" -type f | sort
}

if [[ $mode == replay ]]; then
    passed=0
    for t in "${targets[@]}"; do
        mapfile -t files < <(corpus_files "$t")
        if ((${#files[@]} == 0)); then
            echo "replay $t: no corpus" >&2
            continue
        fi
        # Once as configured, once with every method translated before it first runs, so that
        # both tiers of the interpreter meet every input.
        for threshold in default 0; do
            log="$build/fuzz/$t.replay-$threshold.log"
            if ! if [[ $threshold == default ]]; then "$build/fuzz/$t" -timeout=20 "${files[@]}"
                 else MIVO_HOT_THRESHOLD=0 "$build/fuzz/$t" -timeout=20 "${files[@]}"; fi \
                 >"$log" 2>&1; then
                tail -n 40 "$log" >&2
                echo "replay $t (threshold $threshold): FAILED (log: $log)" >&2
                echo "replay: $passed passed, 1 failed"
                exit 1
            fi
        done
        echo "replay $t: ${#files[@]} inputs, both tiers"
        passed=$((passed + 1))
    done
    echo "replay: $passed passed, 0 failed"
    exit 0
fi

if [[ $mode == merge ]]; then
    for t in "${targets[@]}"; do
        fresh=$(mktemp -d)
        mkdir -p "fuzz/corpus/$t" "fuzz/work/$t"
        "$build/fuzz/$t" -merge=1 "$fresh" "fuzz/corpus/$t" "fuzz/work/$t" \
            >"$build/fuzz/$t.merge.log" 2>&1
        # Reproducers of fixed findings and the hand-made ill-typed code stay, whatever coverage
        # they add.
        find "fuzz/corpus/$t" \( -name 'finding-*' -o -name 'illtyped-*' \) -exec cp {} "$fresh/" \;
        rm -rf "fuzz/corpus/$t"
        mv "$fresh" "fuzz/corpus/$t"
        chmod 755 "fuzz/corpus/$t"
        echo "merge $t: $(find "fuzz/corpus/$t" -type f | wc -l) inputs," \
            "$(du -sk "fuzz/corpus/$t" | cut -f1) KB"
    done
    exit 0
fi

# One fuzzer at a time: the machine's cores are shared.
summary=()
for t in "${targets[@]}"; do
    mkdir -p "fuzz/work/$t" "fuzz/findings/$t"
    log="$build/fuzz/$t.log"
    echo "== $t: ${seconds}s" >&2
    status=0
    # A dictionary of the input's tokens, where the target has one (fuzz/<target>.dict).
    dict=()
    if [[ -f "fuzz/$t.dict" ]]; then dict=(-dict="fuzz/$t.dict"); fi
    # The CPU time the fuzzer got (user and system), as the machine may be busy with others.
    # libFuzzer's time-out counts wall time: on a busy machine an input can wait many seconds
    # for the processor, so only a generous limit means a hang (loops end by the step budget).
    TIMEFORMAT='%U %S'
    {
        # shellcheck disable=SC2086
        time {
            "$build/fuzz/$t" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2560 \
                -print_final_stats=1 -artifact_prefix="fuzz/findings/$t/" "${dict[@]}" \
                ${MIVO_FUZZ_FLAGS:-} "fuzz/work/$t" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
        }
    } 2>"$log.cpu"
    cpu=$(awk '{ printf "%d", $1 + $2 }' "$log.cpu")
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    found=$(find "fuzz/findings/$t" -type f | wc -l)
    line=$(printf '%-14s cpu %5ss  execs %-10s cov %-6s ft %-6s findings %s' "$t" "$cpu" \
        "${execs:-?}" "${cov:-?}" "${ft:-?}" "$found")
    if ((status != 0)); then
        line+="  (stopped on a finding, status $status: see $log)"
    fi
    summary+=("$line")
done
echo
printf '%s\n' "${summary[@]}"
exit
}
