# Sourced by the scripts that run Windows programs (windows-test.sh, screenshots.sh): a Wine
# prefix of their own in a temporary folder and an Xvfb display for windows, both removed when the
# script ends, so nothing of the person's own Wine setup or desktop is read or changed.
# Exports WINEPREFIX, ZEMRO_TEST_WINE_PREFIX and DISPLAY.

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/zemro-wine.XXXXXX")
# The fetch tests trust their test CA only in the prefix named here, the one this run made.
ZEMRO_TEST_WINE_PREFIX=$WINEPREFIX
export WINEPREFIX ZEMRO_TEST_WINE_PREFIX
export WINEDEBUG=-all
# Wine finds the machine's fonts through fontconfig: it is given only the tree's own, so windows
# draw alike on any machine, before the prefix is made (Wine keeps the list of fonts it found).
# The scripts that source this file lie beside it.
FONTCONFIG_FILE=$(cd "$(dirname "$0")/.." && pwd)/tests/support/fonts.conf
[ -f "$FONTCONFIG_FILE" ] || { echo "no font configuration at $FONTCONFIG_FILE" >&2; exit 1; }
export FONTCONFIG_FILE
# No Mono or Gecko: nothing here needs either, and asking for them would wait on a dialog.
export WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=
wine_session_end() {
    wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap wine_session_end EXIT INT TERM

# Windows draw on a display of their own: an Xvfb server on the first free display number, which
# it writes to the descriptor it is given once it is ready.
exec 3>"$WINEPREFIX.display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$WINEPREFIX.display" ] && break
    sleep 0.1
done
DISPLAY=:$(cat "$WINEPREFIX.display")
rm -f "$WINEPREFIX.display"
export DISPLAY

wineboot --init >/dev/null 2>&1
# No window manager runs on that display: Wine then places and draws the windows itself, instead
# of waiting for a manager to map each one (two seconds a window otherwise).
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
# One Wine server for the whole run, instead of one started and stopped around every program. The
# server that wineboot started must be gone first: while it lingers, `wineserver -p` ends with
# status 2 and makes nothing persistent.
wineserver -w
wineserver -p
# Wine's own background programs start with the first program run in the prefix and keep its
# output open. Started here, they never hold the pipe on which CTest reads a test program's list
# of tests, which otherwise waits for them until its time-out.
wine cmd /c exit >/dev/null 2>&1
