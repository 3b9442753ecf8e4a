#!/usr/bin/env bash
# Runs close_mid_job on the simulated unit whose running firmware never answers its version
# query, so the check job is still asking when the window closes.
#   close_mid_job.sh <path of close_mid_job>
set -u
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
out=$(ZEMRO_SIM_STATE=$state/unit ZEMRO_SIM_TIMELINE=app@0 ZEMRO_SIM_APP_SILENT=1 \
      QT_QPA_PLATFORM=offscreen "$1" 2>&1)
status=$?
if [ "$status" -ne 0 ]; then echo "FAIL: exit status $status, not 0"; echo "$out"; exit 1; fi
if grep -q '^returned$' <<<"$out"; then
    echo "FAIL: the window path waited for the job instead of ending at once"; exit 1
fi
if [ -e "$state/unit/violations.log" ]; then echo "FAIL: violations"; cat "$state/unit/violations.log"; exit 1; fi
echo "closed mid-job: status 0, the job abandoned"
