#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 standing in for the update server in tests and demos.

Serves the files of --root, plus test routes under /t/:
  /t/body/N          N bytes (a fixed pattern), with Content-Length
  /t/stream/N        N bytes without Content-Length, ended by closing the connection
  /t/empty           a success with an empty body
  /t/headers         the request's headers as a JSON list of [name, value]
  /t/status/N        an answer with status N
  /t/redirect?to=U   302 to U (absolute, or a path on this server)
  /t/stall-head      accepts the request and sends nothing for a long while
  /t/slow-head/MS    answers "late" after MS milliseconds
  /t/stall-body      sends the headers and 10 of 100 bytes, then nothing for a long while
The routes answer under one leading folder too (/FOLDER/t/empty), so that tests sharing one server
can each keep to a folder of their own, and tell their requests apart in the log.
--accept-delay S holds every new connection S seconds before its TLS handshake, so that
connecting itself is slow. Prints "port N" on standard output once it listens. --log appends one line per request.
Stops by itself after --lifetime seconds, so a forgotten server never lingers.
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse

STALL_SECONDS = 30
PATTERN = bytes(range(256)) * 256  # 64 KiB


def pattern_chunks(n):
    while n > 0:
        part = PATTERN[: min(n, len(PATTERN))]
        yield part
        n -= len(part)


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_path = None
    server_version = "ZemroTestServer"
    sys_version = ""

    def log_message(self, fmt, *args):
        if self.log_path:
            with open(self.log_path, "a", encoding="utf-8") as log:
                log.write(fmt % args + "\n")

    def send_plain(self, status, body=b"", extra=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.split("/")
        if len(parts) > 3 and parts[1] != "t" and parts[2] == "t":
            del parts[1]
        if len(parts) < 3 or parts[1] != "t":
            return super().do_GET()
        route, arg = parts[2], (parts[3] if len(parts) > 3 else "")
        if route == "body":
            n = int(arg)
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(n))
            self.end_headers()
            for chunk in pattern_chunks(n):
                self.wfile.write(chunk)
        elif route == "stream":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            for chunk in pattern_chunks(int(arg)):
                self.wfile.write(chunk)
            self.close_connection = True
        elif route == "empty":
            self.send_plain(200)
        elif route == "headers":
            body = json.dumps([[k, v] for k, v in self.headers.items()]).encode()
            self.send_plain(200, body, [("Content-Type", "application/json")])
        elif route == "status":
            self.send_plain(int(arg), b"status page\n")
        elif route == "redirect":
            target = urllib.parse.parse_qs(url.query)["to"][0]
            self.send_plain(302, b"moved\n", [("Location", target)])
        elif route == "stall-head":
            time.sleep(STALL_SECONDS)
            self.close_connection = True
        elif route == "slow-head":
            time.sleep(int(arg) / 1000)
            self.send_plain(200, b"late\n")
        elif route == "stall-body":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(PATTERN[:10])
            self.wfile.flush()
            time.sleep(STALL_SECONDS)
            self.close_connection = True
        else:
            self.send_plain(404, b"no such route\n")


class Server(http.server.ThreadingHTTPServer):
    accept_delay = 0.0

    def get_request(self):
        # The kernel has completed the TCP connection already; the client now waits for the
        # server's side of the TLS handshake, which accept() performs.
        if self.accept_delay:
            time.sleep(self.accept_delay)
        return self.socket.accept()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--root", default=os.getcwd())
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--log")
    ap.add_argument("--lifetime", type=float, default=600)
    ap.add_argument("--accept-delay", type=float, default=0.0)
    args = ap.parse_args()

    Handler.log_path = args.log

    def handler(*a, **kw):
        return Handler(*a, directory=args.root, **kw)

    httpd = Server(("127.0.0.1", args.port), handler)
    httpd.accept_delay = args.accept_delay
    httpd.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    httpd.socket = context.wrap_socket(httpd.socket, server_side=True)

    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()

    print("port", httpd.server_address[1], flush=True)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
