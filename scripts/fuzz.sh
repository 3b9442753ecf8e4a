#!/usr/bin/env bash
# make fuzz / make fuzz-smoke: builds the fuzz targets with clang and libFuzzer in build-fuzz/,
# runs each over its seeds in tests/fuzz/seeds/, then lets it search on its own for the given
# number of seconds (default 60), as many targets at once as there are processors. A crash or a
# broken rule stops that target with the input saved in build-fuzz/crashes/ and the command that
# replays it.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${FUZZ_BUILD:-build-fuzz}
seeds=tests/fuzz/seeds

CXX=${FUZZ_CXX:-clang++-14} cmake -S . -B "$build" -G Ninja -DZEMRO_FUZZ=ON >/dev/null || exit 1
cmake --build "$build" || exit 1
mkdir -p "$build/crashes"

# Runs one target over its seeds, then on its own; its lines go to standard output, which the
# caller keeps in a file. False when a seed or the search broke a rule or crashed.
fuzz_one() {
    local exe=$1 name target_seeds corpus
    name=$(basename "$exe")
    target_seeds=$seeds/${name#fuzz_}
    corpus=$build/corpus/$name
    mkdir -p "$corpus"
    echo "=== $name: $(ls "$target_seeds" | wc -l) seeds, then ${seconds} s"
    # New inputs go to the build's corpus; the seeds in the tree stay as they are.
    if ! "$exe" -runs=0 "$target_seeds" >"$build/$name.seeds.log" 2>&1; then
        tail -n 40 "$build/$name.seeds.log"
        echo "$name: a seed broke a rule or crashed; the log is $build/$name.seeds.log"
        return 1
    fi
    if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/crashes/$name-" -print_final_stats=1 \
        "$corpus" "$target_seeds" >"$build/$name.log" 2>&1; then
        tail -n 40 "$build/$name.log"
        echo "$name: see $build/$name.log; replay the saved input with: $exe $build/crashes/$name-*"
        return 1
    fi
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/$name.log" | tail -n 2
}

# A libFuzzer run uses one processor, so the targets run side by side, as many at once as there
# are processors: each still searches for its full time.
parallel=$(nproc)
targets=("$build"/fuzz/fuzz_*)
for exe in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
    name=$(basename "$exe")
    rm -f "$build/$name.failed"
    { fuzz_one "$exe" || touch "$build/$name.failed"; } >"$build/$name.summary" 2>&1 &
done
wait

failed=0
for exe in "${targets[@]}"; do
    name=$(basename "$exe")
    cat "$build/$name.summary"
    [ -e "$build/$name.failed" ] && failed=1
done

if [ "$failed" -ne 0 ]; then
    echo "fuzzing: FAILED"
    exit 1
fi
echo "fuzzing: every target kept its rules."
