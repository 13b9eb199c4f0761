#!/usr/bin/env bash
# Lists every project include of the product's sources against the layer order
# and fails on one that goes up, or on a circle of includes.
#
#   core < platform < capture, audio, gl < quality, present < input < app
#
# A folder may include its own layer and those below. Circles are looked for
# twice: between units (X.h and X.cpp together, so two .cpp files that include
# each other's headers count) and between folders.
#
# Usage: tools/check_layers.sh [source dir] [-v]   (-v lists every include)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
verbose="${2:-}"
cd "$root"

declare -A rank=(
    [core]=0 [platform]=1 [capture]=2 [audio]=2 [gl]=2
    [quality]=3 [present]=3 [input]=4 [app]=5
)
folders=(core platform capture audio gl quality present input app)

status=0
edges_units=$(mktemp)
edges_folders=$(mktemp)
trap 'rm -f "$edges_units" "$edges_folders"' EXIT

checked=0
for folder in "${folders[@]}"; do
    [ -d "$folder" ] || continue
    while IFS= read -r -d '' file; do
        while IFS= read -r target; do
            [ -n "$target" ] || continue
            to_folder="${target%%/*}"
            [ -n "${rank[$to_folder]+x}" ] || continue  # a system or third-party header
            checked=$((checked + 1))
            from_unit="${file%.*}"
            to_unit="${target%.*}"
            verdict="ok"
            if [ "${rank[$to_folder]}" -gt "${rank[$folder]}" ]; then
                verdict="UP"
                status=1
            fi
            if [ "$verdict" != ok ] || [ "$verbose" = -v ]; then
                printf '%-4s %s (%s) -> %s (%s)\n' "$verdict" "$file" "$folder" "$target" "$to_folder"
            fi
            [ "$from_unit" != "$to_unit" ] && echo "$from_unit $to_unit" >>"$edges_units"
            [ "$folder" != "$to_folder" ] && echo "$folder $to_folder" >>"$edges_folders"
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0 | sort -z)
done

# tsort names the members of each loop it finds on standard error.
check_circles() {
    local what="$1" edges="$2" loops
    loops=$(sort -u "$edges" | tsort 2>&1 >/dev/null | grep -v '^tsort: -: input contains a loop:' || true)
    if [ -n "$loops" ]; then
        echo "CIRCLE between $what:"
        echo "$loops" | sed 's/^tsort: /    /'
        status=1
    fi
}
check_circles units "$edges_units"
check_circles folders "$edges_folders"

if [ "$status" -eq 0 ]; then
    echo "Layers: $checked project includes checked, none goes up, no circles."
else
    echo "Layers: $checked project includes checked; fix the lines above."
fi
exit "$status"
