#!/usr/bin/env bash
# The toolpath benchmark: the cam road's whole job on generated sheets of 10,000 and 100,000
# contours (part outlines and their holes, in random file order), in drawing order and in the
# shortest order, run side by side round after round. See bench/README.md.
#
#   bench/plan.sh [--runs N] [--seed N] [--against OTHER-ORVALIA-CLI]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVALIA_BUILD_DIR:-$here/build}
runs=5
seed=1
against=
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --against) against=$2; shift 2 ;;
        -h | --help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "bench/plan.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
    esac
done
case "$runs" in '' | *[!0-9]* | 0) echo "bench/plan.sh: --runs needs a count" >&2; exit 2 ;; esac
if [ -n "$against" ] && [ ! -x "$against" ]; then
    echo "bench/plan.sh: --against needs an orvalia-cli to run, not $against" >&2
    exit 2
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$build" --target orvalia-gen-sheet orvalia-bench-exec orvalia-cli > /dev/null
bin=$build/bench
data=${ORVALIA_BENCH_DATA:-$build/bench-data}
mkdir -p "$data"
for count in 10000 100000; do
    sheet=$data/sheet-$count-seed$seed.dxf
    if [ ! -f "$sheet" ]; then
        "$bin/orvalia-gen-sheet" "$count" "$sheet.part" --seed "$seed"
        mv "$sheet.part" "$sheet"
    fi
    cat "$sheet" > /dev/null
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

jobs=()
for count in 10000 100000; do
    for order in file shortest; do
        jobs+=("$order-$count|$count contours, --order $order|$bin/orvalia-bench-exec $build/app/orvalia-cli $data/sheet-$count-seed$seed.dxf --mode cam --order $order --iso $work/OUT.ISO")
        # Another build's program in the same rounds, for a comparison the load hits alike.
        [ -z "$against" ] ||
            jobs+=("against-$order-$count|$count contours, --order $order, $against|$bin/orvalia-bench-exec $against $data/sheet-$count-seed$seed.dxf --mode cam --order $order --iso $work/OUT.ISO")
    done
done

# shellcheck source=bench/rounds.sh
source "$here/bench/rounds.sh"
declare -A times rss
for ((round = 1; round <= runs; round++)); do
    for job in "${jobs[@]}"; do
        IFS='|' read -r name label command <<< "$job"
        run_job bench/plan.sh "$name" "$command"
    done
done


cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo "Sheets of 10,000 and 100,000 contours (seed $seed); median of $runs runs; $cpu, $(nproc) CPUs"
echo
echo "| job | median s | peak RSS MiB |"
echo "|---|---:|---:|"
for job in "${jobs[@]}"; do
    IFS='|' read -r name label command <<< "$job"
    awk -v l="$label" -v t="$(median <<< "${times[$name]}")" -v r="$(maximum <<< "${rss[$name]}")" \
        'BEGIN {printf "| %s | %.3f | %.1f |\n", l, t, r / 1024}'
done
echo
awk -v s="$(median <<< "${times[shortest-100000]}")" -v f="$(median <<< "${times[file-100000]}")" \
    'BEGIN {r = s / f; printf "target --order shortest on 100,000 contours: %.2f× the drawing order job, at most 1.5× ... %s\n", r, (r <= 1.5 ? "met" : "MISSED")}'
awk -v b="$(median <<< "${times[shortest-100000]}")" -v a="$(median <<< "${times[shortest-10000]}")" \
    'BEGIN {r = b / a; printf "target growth of --order shortest from 10,000 to 100,000 contours: %.1f×, at most 12× ... %s\n", r, (r <= 12 ? "met" : "MISSED")}'
# The tours' rapid travel, which the timing must not buy with a longer tour.
rapid() {
    (cd "$work" && "$1" "$data/sheet-$2-seed$seed.dxf" --mode cam --order shortest --iso "$work/OUT.ISO" --json) |
        sed -n 's/.*"rapid_length": *\([0-9.]*\).*/\1/p'
}
for count in 10000 100000; do
    echo "rapid travel of --order shortest on $count contours: $(rapid "$build/app/orvalia-cli" "$count") mm" \
        "${against:+(against: $(rapid "$against" "$count") mm)}"
done
if [ -n "$against" ]; then
    for count in 10000 100000; do
        awk -v s="$(median <<< "${times[shortest-$count]}")" -v o="$(median <<< "${times[against-shortest-$count]}")" -v c="$count" -v a="$against" \
            'BEGIN {printf "--order shortest on %d contours: %.2f× the time of %s\n", c, s / o, a}'
    done
fi
