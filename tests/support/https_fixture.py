#!/usr/bin/env python3
"""Starts and stops the HTTPS test server that all tests of one test program share under ctest.

  https_fixture.py start FOLDER [EXTRA...]
      makes the certificates in FOLDER/certs (make_certs.sh), starts https_server.py in the
      background serving FOLDER/www, and writes its port to FOLDER/port once it listens. Each
      EXTRA, "<certificate>-<accept delay in ms>" such as "untrusted-0" or "server-1200", starts
      one more server with that certificate of make_certs.sh and that --accept-delay, serving
      FOLDER/www too, with its port, log and process in FOLDER/EXTRA/: for test programs that
      cannot start servers of their own (the Windows ones, run under Wine).
  https_fixture.py stop FOLDER    stops those servers and removes FOLDER

The tests find FOLDER through ZEMRO_TEST_HTTPS_SERVER (https_test_server.cpp). The server stops by
itself after an hour, so one left behind by an interrupted run does not linger.
"""
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
LIFETIME_SECONDS = 3600
START_LIMIT_SECONDS = 20


def is_our_server(pid):
    try:
        return b"https_server.py" in pathlib.Path(f"/proc/{pid}/cmdline").read_bytes()
    except OSError:
        return False


def stop(folder):
    for pid_file in [folder / "pid"] + list(folder.glob("*/pid")):
        if not pid_file.exists():
            continue
        pid = int(pid_file.read_text())
        if is_our_server(pid):
            os.kill(pid, signal.SIGTERM)
            deadline = time.monotonic() + 5
            while is_our_server(pid) and time.monotonic() < deadline:
                time.sleep(0.02)
            if is_our_server(pid):
                os.kill(pid, signal.SIGKILL)
    shutil.rmtree(folder, ignore_errors=True)


def start_server(state, certs, cert, root, accept_delay_ms=0):
    """Starts one server with the certificate `cert` and writes its port, once it listens, its
    process and its log into the folder `state`. Gives whether it started."""
    state.mkdir(parents=True, exist_ok=True)
    # The server's output goes to a file: a pipe inherited from ctest would keep ctest waiting
    # for this test until the server ends.
    with open(state / "server.out", "wb") as out:
        server = subprocess.Popen(
            [sys.executable, str(HERE / "https_server.py"),
             "--cert", str(certs / f"{cert}.pem"), "--key", str(certs / f"{cert}.key"),
             "--root", str(root), "--log", str(state / "requests.log"),
             "--lifetime", str(LIFETIME_SECONDS), "--accept-delay", str(accept_delay_ms / 1000)],
            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
            start_new_session=True)
    (state / "pid").write_text(str(server.pid))

    deadline = time.monotonic() + START_LIMIT_SECONDS
    while time.monotonic() < deadline and server.poll() is None:
        text = (state / "server.out").read_text()
        first = text.split("\n")[0]
        if "\n" in text and first.startswith("port ") and first[5:].isdigit():
            (state / "port.tmp").write_text(first[5:])
            os.replace(state / "port.tmp", state / "port")
            print(f"HTTPS test server ({cert}) on port {first[5:]}, serving {root}")
            return True
        time.sleep(0.02)
    print("The HTTPS test server did not start:\n" + (state / "server.out").read_text(),
          file=sys.stderr)
    return False


def start(folder, extras):
    stop(folder)  # whatever an interrupted run left
    (folder / "www").mkdir(parents=True)
    certs = folder / "certs"
    subprocess.run(["sh", str(HERE / "make_certs.sh"), str(certs)], check=True)
    servers = [(folder, "server", 0)]
    for extra in extras:
        cert, _, delay = extra.rpartition("-")
        servers.append((folder / extra, cert, int(delay)))
    for state, cert, delay in servers:
        if not start_server(state, certs, cert, folder / "www", delay):
            stop(folder)
            return 1
    return 0


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("start", "stop"):
        print(__doc__, file=sys.stderr)
        return 2
    folder = pathlib.Path(sys.argv[2])
    if sys.argv[1] == "start":
        return start(folder, sys.argv[3:])
    stop(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
