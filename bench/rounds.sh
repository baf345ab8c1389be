# Shared by the benchmark scripts (sourced, not run): one run of a job recorded, and the figures of
# its runs. The caller declares the associative arrays `times` and `rss` and the folder `work`.

# run_job SCRIPT NAME COMMAND: runs COMMAND in $work and appends the seconds and peak RSS that
# orvalia-bench-exec prints last to times[NAME] and rss[NAME]; a failing job stops the script.
run_job() {
    local script=$1 name=$2 command=$3 out
    if ! out=$(cd "$work" && $command 2> "$work/stderr"); then
        echo "$script: $name failed:" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    times[$name]+="$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<< "$out" | tail -1) "
    rss[$name]+="$(sed -n 's/.*rss_kb=\([0-9]*\).*/\1/p' <<< "$out" | tail -1) "
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
maximum() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -1; }
