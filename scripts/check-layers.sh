#!/usr/bin/env bash
# Checks that the machine's #include lines run one way, from the host down:
#
#   host → engine → loader, memory → state      natives → loader, memory, state, platform
#   debug (the debugger's agent, beside the host) → engine, loader, memory, state
#   snapshot (suspend and resume, beside the host) → engine, natives, loader, memory, state,
#                                                     platform
#
# Each directory below may include the directories listed for it and nothing above; loader and
# memory are one level and include each other. Where a lower directory needs to call up (the
# collector's scan of the VM stack's frames, the loader running a class initialiser, an error
# report's frames), it declares a hook that the engine registers. Includes that leave the
# machine's directories (tests/, tools/...) or climb with ".." fail too; system headers and
# generated files (no directory part) are not checked.
#
#   scripts/check-layers.sh [ROOT]      ROOT defaults to the repository; exit 1 on any violation
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

declare -A allowed=(
    [state]="state"
    [platform]="platform"
    [loader]="loader memory state"
    [memory]="memory loader state"
    [engine]="engine loader memory state"
    [natives]="natives loader memory state platform"
    [debug]="debug engine loader memory state"
    [snapshot]="snapshot engine natives loader memory state platform"
    [host]="host debug snapshot engine natives loader memory state platform"
)
# The repository's other top directories: no machine directory includes from them.
outside="tools tests bench fuzz classlib apps cmake scripts"

status=0
for dir in host debug snapshot engine natives loader memory state platform; do
    [[ -d $root/$dir ]] || continue
    while IFS= read -r -d '' file; do
        rel=${file#"$root"/}
        lineno=0
        while IFS= read -r line; do
            lineno=$((lineno + 1))
            [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([^\"\>]+)[\"\>] ]] ||
                continue
            target=${BASH_REMATCH[1]}
            if [[ $target == *..* ]]; then
                echo "$rel:$lineno: includes $target: name it from the repository's top" >&2
                status=1
                continue
            fi
            [[ $target == */* ]] || continue
            top=${target%%/*}
            if [[ -n ${allowed[$top]+set} ]]; then
                if [[ " ${allowed[$dir]} " != *" $top "* ]]; then
                    echo "$rel:$lineno: $dir/ may not include $target" \
                        "($dir/ may include: ${allowed[$dir]})" >&2
                    status=1
                fi
            elif [[ " $outside " == *" $top "* ]]; then
                echo "$rel:$lineno: $dir/ may not include $target, which is outside the machine" >&2
                status=1
            fi
        done <"$file"
    done < <(find "$root/$dir" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.def' \
        -o -name '*.inc' \) -print0 | sort -z)
done
if ((status == 0)); then echo "layers: every include runs downward"; fi
exit $status
