#!/usr/bin/env bash
# The benchmark: every pass of DXF Orvalia on one generated drawing, beside the floor program
# and, where installed, two peers. See bench/README.md.
#
#   bench/run.sh [--size 10M|100M|500M|SIZE] [--runs N] [--seed N] [--no-peers] [--all-peers]
#                [--baseline BUILD_DIR]
#
# It builds what it needs (release build with debug info, in $ORVALIA_BUILD_DIR or build/),
# generates the drawing once (in $ORVALIA_BENCH_DATA or <build>/bench-data), and then runs
# every job N times, round after round, so that a disturbance of the machine hits all alike.
# It prints one Markdown table: per job the ratio of its median time to the floor's, the
# median time, the throughput and the peak resident memory; then the targets. With
# --baseline, the product's jobs also run from another checkout's build (an older commit, say)
# in the same rounds, each printed beside its own with the ratio new/old.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVALIA_BUILD_DIR:-$here/build}
size=10M
runs=5
seed=1
peers=yes
allPeers=no
baseline=
while [ $# -gt 0 ]; do
    case "$1" in
        --size) size=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --no-peers) peers=no; shift ;;
        --all-peers) allPeers=yes; shift ;;
        --baseline) baseline=$(cd "$2" && pwd); shift 2 ;;
        -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "bench/run.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
    esac
done
case "$runs" in '' | *[!0-9]* | 0) echo "bench/run.sh: --runs needs a count" >&2; exit 2 ;; esac

# --- build -------------------------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$build" --target orvalia-bench > /dev/null
bin=$build/bench
if [ -n "$baseline" ]; then
    cmake --build "$baseline" --target orvalia-bench > /dev/null
fi
[ -x "$bin/orvalia-bench-pass" ] || { echo "bench/run.sh: the passes need the GUI build (ORVALIA_BUILD_GUI=ON)" >&2; exit 1; }

# --- the drawing ---------------------------------------------------------------------------
data=${ORVALIA_BENCH_DATA:-$build/bench-data}
mkdir -p "$data"
drawing=$data/drawing-$size-seed$seed.dxf
if [ ! -f "$drawing" ]; then
    "$bin/orvalia-gen-drawing" "$size" "$drawing.part" --seed "$seed"
    mv "$drawing.part" "$drawing"
fi
# The cam road's modern drawing of the same size: LWPOLYLINE with bulges, nested INSERT, MINSERT.
# Its floor reads the same drawing with CR LF line ends (the floor splits lines at CRs only).
modern=$data/modern-$size-seed$seed.dxf
modernCrLf=$data/modern-$size-seed$seed-crlf.dxf
# Its twin without splines and ellipses (--no-curves), the kinds of lines and arcs alone.
plain=$data/modern-plain-$size-seed$seed.dxf
plainCrLf=$data/modern-plain-$size-seed$seed-crlf.dxf
for variant in "$modern" "$modernCrLf" "$plain" "$plainCrLf"; do
    if [ ! -f "$variant" ]; then
        "$bin/orvalia-gen-modern" "$size" "$variant.part" --seed "$seed" \
            $(case "$variant" in *-crlf.dxf) echo --crlf ;; esac) \
            $(case "$variant" in *modern-plain-*) echo --no-curves ;; esac)
        mv "$variant.part" "$variant"
    fi
done
bytes=$(stat -c %s "$drawing")
modernBytes=$(stat -c %s "$modern")
plainBytes=$(stat -c %s "$plain")
cat "$drawing" "$modern" "$modernCrLf" "$plain" "$plainCrLf" > /dev/null  # every job reads them from the page cache

work=$(mktemp -d)
# A folder in memory, where there is one, for the modern job without the disk.
memory=
if [ -d /dev/shm ] && [ -w /dev/shm ]; then memory=$(mktemp -d -p /dev/shm); fi
trap 'rm -rf "$work" ${memory:+"$memory"}' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work

# --- the jobs ------------------------------------------------------------------------------
# name | label | command (run in $work, which receives OUT.ISO)
jobs=(
    "floor|floor: fread, memchr, from_chars|$bin/orvalia-floor $drawing"
    "analysis|analysis (Open)|$bin/orvalia-bench-pass analysis $drawing"
    "plot|plot pass, Qt image canvas|$bin/orvalia-bench-pass plot $drawing"
    "view|analysis + plot pass (Open, then plot)|$bin/orvalia-bench-pass view $drawing"
    "plain-plot|plain two-pass QPainter plot|$bin/orvalia-plain-plot $drawing"
    "iso|ISO pass, writing OUT.ISO|$bin/orvalia-bench-pass iso $drawing"
    "faces|projection pass, Qt image canvas|$bin/orvalia-bench-pass faces $drawing"
    "cli|orvalia-cli FILE (whole default job)|$bin/orvalia-bench-exec $build/app/orvalia-cli $drawing"
)
if [ -n "$baseline" ]; then
    for job in "${jobs[@]:1}"; do  # the floor is the same program in both
        IFS='|' read -r name label command <<< "$job"
        case "$name" in view | plain-plot) continue ;; esac  # newer than some baselines
        command=${command//$bin\/orvalia-/$baseline/bench/orvalia-}
        command=${command//$build\/app\//$baseline/app/}
        jobs+=("$name@base|$label, baseline build|$command")
    done
fi
# The cam road (not in a baseline build): Open + ISO on both drawings, the modern one beside
# its own floor.
jobs+=(
    "cam|orvalia-cli FILE --mode cam (Open + ISO)|$bin/orvalia-bench-exec $build/app/orvalia-cli $drawing --mode cam"
    "floor-modern|floor, modern drawing (its CR LF twin)|$bin/orvalia-floor $modernCrLf"
    # Its curves make it about 85 segments per 1000 bytes: beyond some 115 MB more than the default
    # limit of segments, which the benchmark lifts.
    "cam-modern|orvalia-cli FILE --mode cam (Open + ISO), modern drawing|$bin/orvalia-bench-exec $build/app/orvalia-cli $modern --mode cam --max-segments 1000000000000"
    # The disk's share of that job: the program it just wrote, written again alone, fsync'd and
    # put in place of the previous one as the job does.
    "write-modern|writing floor: the modern job's program, written, fsync'd, renamed|$bin/orvalia-write-floor $work/OUT.ISO $work/WRITE.ISO"
    ${memory:+"cam-modern-memory|the same, its program written into memory (tmpfs: no disk)|$bin/orvalia-bench-exec $build/app/orvalia-cli $modern --mode cam --max-segments 1000000000000 --iso $memory/OUT.ISO"}
    "floor-modern-plain|floor, modern drawing without curves (CR LF twin)|$bin/orvalia-floor $plainCrLf"
    "cam-modern-plain|orvalia-cli FILE --mode cam (Open + ISO), modern drawing without curves|$bin/orvalia-bench-exec $build/app/orvalia-cli $plain --mode cam --max-segments 1000000000000"
)
notes=()
peerRuns=$runs
if [ "$peers" = yes ]; then
    if [ -x "$bin/orvalia-bench-dxflib" ]; then
        jobs+=("dxflib|peer: dxflib, bare parse|$bin/orvalia-bench-dxflib $drawing")
    else
        notes+=("dxflib: not installed (Debian: libdxflib-dev), skipped")
    fi
    python=
    for candidate in /usr/bin/python3 python3; do
        if command -v "$candidate" > /dev/null && "$candidate" -c 'import ezdxf' 2> /dev/null; then
            python=$candidate
            break
        fi
    done
    if [ -z "$python" ]; then
        notes+=("ezdxf: not installed (Debian: python3-ezdxf), skipped")
    elif [ "$allPeers" = no ] && [ "$bytes" -gt 150000000 ]; then
        notes+=("ezdxf: skipped above 150 MB, it holds the whole drawing in memory (--all-peers runs it)")
    else
        jobs+=("ezdxf|peer: ezdxf.readfile|$python $here/bench/ezdxf_read.py $drawing")
    fi
fi

# shellcheck source=bench/rounds.sh
source "$here/bench/rounds.sh"
declare -A times rss
for ((round = 1; round <= runs; round++)); do
    for job in "${jobs[@]}"; do
        IFS='|' read -r name label command <<< "$job"
        # The peers are slow: a few runs of dxflib, one of ezdxf show their ratios well enough.
        if { [ "$name" = dxflib ] && [ "$round" -gt 3 ]; } || { [ "$name" = ezdxf ] && [ "$round" -gt 1 ]; }; then
            continue
        fi
        run_job bench/run.sh "$name" "$command"
    done
done


floor=$(median <<< "${times[floor]}")
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo "Drawing: $(basename "$drawing"), $bytes bytes; median of $runs runs; $cpu, $(nproc) CPUs, $(uname -sr)"
echo
echo "| job | ratio to floor | median s | MB/s | peak RSS MiB |"
echo "|---|---:|---:|---:|---:|"
declare -A ratio
for job in "${jobs[@]}"; do
    IFS='|' read -r name label command <<< "$job"
    t=$(median <<< "${times[$name]}")
    r=$(maximum <<< "${rss[$name]}")
    ratio[$name]=$(awk -v t="$t" -v f="$floor" 'BEGIN {printf "%.2f", t / f}')
    awk -v l="$label" -v t="$t" -v f="$floor" -v b="$bytes" -v r="$r" \
        'BEGIN {printf "| %s | %.2f× | %.3f | %.0f | %.1f |\n", l, t / f, t, b / 1e6 / t, r / 1024}'
done
for note in "${notes[@]}"; do echo "- $note"; done
if [ -n "$baseline" ]; then
    echo
    echo "Against the baseline build $baseline (median time, new / old):"
    for job in "${jobs[@]}"; do
        IFS='|' read -r name label command <<< "$job"
        [ -n "${times[$name@base]:-}" ] || continue
        awk -v l="$label" -v n="$(median <<< "${times[$name]}")" -v o="$(median <<< "${times[$name@base]}")" \
            'BEGIN {printf "- %s: %.3f s / %.3f s = %.3f\n", l, n, o, n / o}'
    done
fi

echo
target() {  # name, limit, what
    [ -n "${ratio[$1]:-}" ] || return 0
    local verdict
    verdict=$(awk -v r="${ratio[$1]}" -v l="$2" 'BEGIN {print (r <= l ? "met" : "MISSED")}')
    echo "target $3: ${ratio[$1]}× of the floor, at most $2× ... $verdict"
}
target analysis 1.0 "analysis"
target iso 1.5 "ISO pass"
target plot 2.0 "plot pass"
target faces 1.0 "projection pass"
if [ -n "${times[plain-plot]:-}" ]; then
    awk -v v="$(median <<< "${times[view]}")" -v p="$(median <<< "${times[plain-plot]}")" \
        'BEGIN {r = v / p; printf "target analysis + plot: %.2f× the plain QPainter plot, at most 1× ... %s\n", r, (r <= 1 ? "met" : "MISSED")}'
fi
if [ -n "${ratio[dxflib]:-}" ]; then
    awk -v a="${ratio[analysis]}" -v d="${ratio[dxflib]}" \
        'BEGIN {x = d / a; printf "target analysis throughput: %.1f× dxflib'"'"'s, at least 25× ... %s\n", x, (x >= 25 ? "met" : "MISSED")}'
fi
echo "peak RSS of orvalia-cli FILE: $(awk -v r="$(maximum <<< "${rss[cli]}")" 'BEGIN {printf "%.1f", r / 1024}') MiB (at most 32 MiB, flat in the file size)"
camCap() {  # peak RSS of a cam job against 64 MiB + half the file
    awk -v r="$(maximum <<< "${rss[$1]}")" -v b="$2" -v l="$3" \
        'BEGIN {c = 64 + b / 2 / 1048576; printf "peak RSS of %s: %.1f MiB (at most %.1f MiB) ... %s\n", l, r / 1024, c, (r / 1024 <= c ? "met" : "MISSED")}'
}
target cam 4.0 "cam road Open + ISO, R12 drawing"
if [ -n "${times[cam-modern]:-}" ]; then
    awk -v n="$(median <<< "${times[cam-modern]}")" -v f="$(median <<< "${times[floor-modern]}")" \
        'BEGIN {r = n / f; printf "target cam road Open + ISO, modern drawing: %.2f× of its floor, at most 4× ... %s\n", r, (r <= 4 ? "met" : "MISSED")}'
fi
if [ -n "${times[write-modern]:-}" ]; then
    awk -v w="$(median <<< "${times[write-modern]}")" -v f="$(median <<< "${times[floor-modern]}")" \
        -v b="$(stat -c %s "$work/WRITE.ISO")" \
        'BEGIN {printf "  of which the disk: its program (%.0f MB) written alone and put in place takes %.3f s, %.2f× that floor\n", b / 1e6, w, w / f}'
fi
if [ -n "${times[cam-modern-memory]:-}" ]; then
    awk -v m="$(median <<< "${times[cam-modern-memory]}")" -v f="$(median <<< "${times[floor-modern]}")" \
        'BEGIN {printf "  and the same job with its program written into memory: %.3f s, %.2f× that floor\n", m, m / f}'
fi
if [ -n "${times[cam-modern-plain]:-}" ]; then
    awk -v n="$(median <<< "${times[cam-modern-plain]}")" -v f="$(median <<< "${times[floor-modern-plain]}")" \
        'BEGIN {r = n / f; printf "target cam road Open + ISO, modern drawing without curves: %.2f× of its floor, at most 4× ... %s\n", r, (r <= 4 ? "met" : "MISSED")}'
fi
camCap cam "$bytes" "the cam road, R12 drawing"
camCap cam-modern "$modernBytes" "the cam road, modern drawing"
camCap cam-modern-plain "$plainBytes" "the cam road, modern drawing without curves"
