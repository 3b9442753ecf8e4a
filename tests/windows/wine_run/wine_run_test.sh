#!/usr/bin/env bash
# scripts/wine-run.sh with a `wine` of the test's own, whose first start can end silently: the
# script starts a program again only when Wine ended it before it printed anything, once, and
# passes on the status of the run that counts.
set -u
run=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
# The fake wine counts its starts. Its first start ends as FIRST says ("silent": status 1 and no
# output; else the same as the others); every start after that prints TEXT (if any) and ends with
# STATUS.
cat > "$fake/wine" <<'WINE'
#!/bin/sh
starts=$(($(cat "$FAKE/starts" 2>/dev/null || echo 0) + 1))
echo "$starts" > "$FAKE/starts"
if [ "$starts" -eq 1 ] && [ "$FIRST" = silent ]; then exit 1; fi
[ -z "$TEXT" ] || echo "$TEXT"
exit "$STATUS"
WINE
chmod +x "$fake/wine"

failures=0
# first start, then status, text: the status and number of starts expected
check() {
    local first=$1 status=$2 text=$3 want_status=$4 want_starts=$5
    rm -f "$fake/starts"
    out=$(PATH="$fake:$PATH" FAKE=$fake FIRST=$first STATUS=$status TEXT=$text "$run" prog.exe)
    got_status=$?
    got_starts=$(cat "$fake/starts")
    if [ "$got_status" != "$want_status" ] || [ "$got_starts" != "$want_starts" ]; then
        echo "FAIL: first=$first status=$status text='$text': status $got_status (want" \
            "$want_status), $got_starts starts (want $want_starts); output: $out"
        failures=$((failures + 1))
    fi
    if [ -n "$text" ] && [[ "$out" != *"$text"* ]]; then
        echo "FAIL: first=$first status=$status: the program's output is not passed on: $out"
        failures=$((failures + 1))
    fi
}

check silent 0 "[  PASSED  ] 1 test." 0 2  # never started: started again, and it passes
check silent 1 "[  FAILED  ] 1 test." 1 2  # started again, and the test's failure stands
check silent 1 "" 1 2                      # silent twice: not a third time
check normal 1 "[  FAILED  ] 1 test." 1 1  # a failure that printed is never run again
check normal 0 "" 0 1                      # a success that printed nothing stands
check normal 3 "" 3 2                      # any status with no output: started once more

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
