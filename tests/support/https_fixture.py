#!/usr/bin/env python3
"""Starts and stops the HTTPS test server that all tests of one test program share under ctest.

  https_fixture.py start FOLDER   makes the certificates in FOLDER/certs (make_certs.sh), starts
                                  https_server.py in the background serving FOLDER/www, and
                                  writes its port to FOLDER/port once it listens
  https_fixture.py stop FOLDER    stops that server and removes FOLDER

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
    pid_file = folder / "pid"
    if pid_file.exists():
        pid = int(pid_file.read_text())
        if is_our_server(pid):
            os.kill(pid, signal.SIGTERM)
            deadline = time.monotonic() + 5
            while is_our_server(pid) and time.monotonic() < deadline:
                time.sleep(0.02)
            if is_our_server(pid):
                os.kill(pid, signal.SIGKILL)
    shutil.rmtree(folder, ignore_errors=True)


def start(folder):
    stop(folder)  # whatever an interrupted run left
    (folder / "www").mkdir(parents=True)
    subprocess.run(["sh", str(HERE / "make_certs.sh"), str(folder / "certs")], check=True)
    # The server's output goes to a file: a pipe inherited from ctest would keep ctest waiting
    # for this test until the server ends.
    with open(folder / "server.out", "wb") as out:
        server = subprocess.Popen(
            [sys.executable, str(HERE / "https_server.py"),
             "--cert", str(folder / "certs" / "server.pem"),
             "--key", str(folder / "certs" / "server.key"),
             "--root", str(folder / "www"), "--log", str(folder / "requests.log"),
             "--lifetime", str(LIFETIME_SECONDS)],
            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
            start_new_session=True)
    (folder / "pid").write_text(str(server.pid))

    deadline = time.monotonic() + START_LIMIT_SECONDS
    while time.monotonic() < deadline and server.poll() is None:
        text = (folder / "server.out").read_text()
        first = text.split("\n")[0]
        if "\n" in text and first.startswith("port ") and first[5:].isdigit():
            (folder / "port.tmp").write_text(first[5:])
            os.replace(folder / "port.tmp", folder / "port")
            print(f"HTTPS test server on port {first[5:]}, serving {folder / 'www'}")
            return 0
        time.sleep(0.02)
    print("The HTTPS test server did not start:\n" + (folder / "server.out").read_text(),
          file=sys.stderr)
    stop(folder)
    return 1


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        print(__doc__, file=sys.stderr)
        return 2
    folder = pathlib.Path(sys.argv[2])
    if sys.argv[1] == "start":
        return start(folder)
    stop(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
