#!/usr/bin/env bash
# Records the sessions of tests/recordings afresh on the simulated unit: the replay tests, run with
# ZEMRO_RECORD_CORPUS=1, play each session on the simulated unit with ZEMRO_HID_RECORD set
# instead of replaying it. Run it after a change that is meant to alter what the programs send,
# then look at `git diff tests/recordings` before committing the new recordings.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
cmake --build "$build" --target replay_flasher_tests replay_update_tests zemro-isp zemro-sim \
  zemro_simunit_hidraw zemro_simunit_libusb
export ZEMRO_RECORD_CORPUS=1 LD_LIBRARY_PATH=$PWD/$build/simunit QT_QPA_PLATFORM=offscreen
"$build/tests/bin/replay_flasher_tests" --gtest_filter='Corpus/*'
# The updater records in-process, and a process records from its first HID call on: one session
# per process.
for t in $("$build/tests/bin/replay_update_tests" --gtest_list_tests --gtest_filter='Corpus/*' |
           awk '/^[^ ]/ {suite=$1} /^  / {print suite $1}'); do
  "$build/tests/bin/replay_update_tests" --gtest_filter="$t"
done
