#!/usr/bin/env bash
# make sanitize: the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer, then
# the tests that use threads (and those on the system's HID library) built with ThreadSanitizer.
# Reports go to log files, so tests that compare standard error exactly see nothing of them; any
# report left after a run fails it. Reports that lie wholly inside Qt, glib or fontconfig are
# suppressed by tests/sanitizers/*.supp, each entry with the reason it is not ours.
#
#   sanitize.sh              the suite once under each sanitizer, as CI runs it
#   sanitize.sh --repeat N   only the tests labelled `threads`, N times in a row under each
#                            sanitizer (ctest --repeat until-fail:N), for a result that must not
#                            come and go; run it on two cores (taskset -c 0,1) to see CI's timing
set -uo pipefail
cd "$(dirname "$0")/.."
repeat=0
if [ "${1:-}" = "--repeat" ]; then
    repeat=${2:?"--repeat needs a number"}
fi
root=$PWD
asan_build=${ASAN_BUILD:-build-asan}
tsan_build=${TSAN_BUILD:-build-tsan}
supp=$root/tests/sanitizers
failed=0

# Prints every report in the log folder; false when there is one.
reports_in() {
    local logs=$1 found=0
    for f in "$logs"/*; do
        [ -s "$f" ] || continue
        found=1
        echo "==== $f"
        cat "$f"
    done
    [ "$found" -eq 0 ]
}

stage() {
    echo
    echo "=== $1"
}

# Configures and builds one sanitizer folder; the targets given, or everything.
build() {
    local dir=$1 kind=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja -DZEMRO_SANITIZE="$kind" >/dev/null || return 1
    if [ $# -gt 0 ]; then
        cmake --build "$dir" --target "$@"
    else
        cmake --build "$dir"
    fi
}

if [ "$repeat" -gt 0 ]; then
    asan_what="the tests that use threads, $repeat times in a row"
    tsan_what="the tests that use threads, $repeat times in a row"
else
    asan_what="the whole suite"
    tsan_what="the tests that use threads"
fi
stage "address and undefined behaviour: $asan_what ($asan_build)"
logs=$root/$asan_build/sanitizer-logs
rm -rf "$logs" && mkdir -p "$logs"
# Set for the build too: it runs the test programs to list their tests.
export ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1"
# The selection and repetition of the test runs below: the whole suite once, or the thread tests
# N times in a row.
if [ "$repeat" -gt 0 ]; then
    asan_tests=(-L threads --repeat "until-fail:$repeat")
    tsan_tests=(-L threads --repeat "until-fail:$repeat")
    real_hid_tests=(-R real_hid --repeat "until-fail:$repeat")
else
    asan_tests=()
    tsan_tests=(-L threads)
    real_hid_tests=(-R real_hid)
fi
if build "$asan_build" address; then
    (cd "$asan_build" && ctest --output-on-failure --timeout 900 -j2 "${asan_tests[@]}") || failed=1
else
    failed=1
fi
reports_in "$logs" || { echo "AddressSanitizer or UndefinedBehaviorSanitizer reported the above."; failed=1; }
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

stage "data races: $tsan_what ($tsan_build)"
logs=$root/$tsan_build/sanitizer-logs
rm -rf "$logs" && mkdir -p "$logs"
# Accesses made inside libraries built without ThreadSanitizer (Qt, glib, the system's hidapi) are
# not judged: their own hand-overs use synchronisation it cannot see. Our code is instrumented, so
# a race with one side in our code is still reported.
export TSAN_OPTIONS="log_path=$logs/tsan:suppressions=$supp/tsan.supp:print_suppressions=0:second_deadlock_stack=1:ignore_noninstrumented_modules=1"
# Only what those tests need: the window's and the fetch's tests, the probes and the flash
# sequence, the probes on a library that cannot be used, the bench flasher, the replays and
# recordings, and the programs and libraries they start.
if build "$tsan_build" thread ui_tests close_mid_job e2e_tests core_fetch_tests \
    core_sim_tests core_hid_threads_tests core_no_hid_tests bench_flasher_tests \
    replay_flasher_tests replay_update_tests replay_recording_threads_tests zemro-fwupdate \
    zemro-isp zemro-sim zemro_simunit_hidraw zemro_simunit_libusb zemro_unstartable_hidapi; then
    (cd "$tsan_build" && ctest --output-on-failure --timeout 900 -j2 "${tsan_tests[@]}") || failed=1
    (cd "$tsan_build" && ctest --output-on-failure --timeout 900 -j2 "${real_hid_tests[@]}") ||
        failed=1
else
    failed=1
fi
reports_in "$logs" || { echo "ThreadSanitizer reported the above."; failed=1; }
unset TSAN_OPTIONS

if [ "$failed" -ne 0 ]; then
    echo "make sanitize: FAILED"
    exit 1
fi
echo "make sanitize: no sanitizer report."
