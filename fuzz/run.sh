#!/usr/bin/env bash
# Fuzzes the whole road of a drawing (Open, plot, projections, ISO pass, program check) for a
# bounded time and says how many inputs it executed.
#   fuzz/run.sh [SECONDS] [WORKERS]      default 60 seconds, 1 worker
# Environment: ORVALIA_FUZZ_DIR (build folder, default build-fuzz), ORVALIA_FUZZ_MAX_LEN
# (longest input in bytes, default 4096), ORVALIA_CORPUS (the shared real-world corpus,
# default ../shared/corpus beside the project).
# Exit status: 0 when nothing was found; 1 when a crash, a hang over 1 s, a leak or an
# out-of-memory was found (the input is kept in the build folder's findings/).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
workers=${2:-1}
build=${ORVALIA_FUZZ_DIR:-$here/build-fuzz}
max_len=${ORVALIA_FUZZ_MAX_LEN:-4096}
shared=${ORVALIA_CORPUS:-$here/../shared/corpus}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DORVALIA_FUZZ=ON -DORVALIA_WERROR=ON \
    -DORVALIA_BUILD_GUI=OFF -DORVALIA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target orvalia_fuzz --parallel "$(nproc)"

# The fuzzer writes what it learns into corpus/; the seeds are read only. Inputs longer than
# max_len are cut to their first max_len bytes, which of a real drawing is mostly its header:
# so every seed also gives one from its ENTITIES section on, behind a section start.
corpus=$build/corpus
findings=$build/findings
logs=$build/logs
entities=$build/seeds-entities
mkdir -p "$corpus" "$findings" "$logs" "$entities"
rm -f "$logs"/*.log "$entities"/*
seeds=()
for dir in "$here/examples" "$here/tests/fixtures" "$shared"; do
    [ -d "$dir" ] || continue
    seeds+=("$dir")
    while IFS= read -r -d '' file; do
        at=$(grep -abo -m1 'ENTITIES' "$file" | head -n1 | cut -d: -f1 || true)
        [ -n "$at" ] || continue
        name=$(basename "$(dirname "$file")")-$(basename "$file")
        { printf '  0\r\nSECTION\r\n  2\r\n'; tail -c +"$((at + 1))" "$file" | head -c "$max_len" || true; } \
            >"$entities/$name"
    done < <(find "$dir" -type f -print0)
done
seeds+=("$entities")

# Fork mode: the workers run in child processes and go on past a finding, which is kept in
# findings/ and counted.
"$build/fuzz/orvalia_fuzz" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -malloc_limit_mb=512 \
    -max_len="$max_len" -dict="$here/fuzz/dxf.dict" -artifact_prefix="$findings/" \
    "$corpus" "${seeds[@]}" \
    >"$logs/fuzz.log" 2>&1 || status=$?
status=${status:-0}

last=$(grep -E '^#[0-9]+: cov:' "$logs/fuzz.log" | tail -n1)
runs=$(sed -n 's/^#\([0-9]*\): .*/\1/p' <<<"$last")
counts=$(sed -n 's/.*oom\/timeout\/crash: \([0-9]*\/[0-9]*\/[0-9]*\).*/\1/p' <<<"$last")
IFS=/ read -r ooms hangs crashes <<<"${counts:-0/0/0}"
found=$(find "$findings" -type f | wc -l)
echo "fuzz: ${runs:-0} inputs executed in $seconds s by $workers worker(s):" \
    "$crashes crashes, $hangs hangs over 1 s, $ooms out-of-memory; $found input(s) in $findings"
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ] || [ -z "$runs" ]; then
    tail -n 40 "$logs/fuzz.log" >&2
    exit 1
fi
