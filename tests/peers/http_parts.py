#!/usr/bin/env python3
"""A logging HTTP/1.1 file server for the download tests, on 127.0.0.1, that misbehaves on request.

Usage: http_parts.py --root DIR --log FILE
It prints "PORT <n>" on standard output once it listens (an ephemeral port) and serves every
connection on its own thread. The request's path (percent-decoded) names a file below DIR; a path
that leaves DIR or names no file is answered 404. Each event is one JSON line appended to FILE:
  {"event": "request", "conn": N, "path": "/a/b", "target": "<request target>", "active": K,
   "head": "<hex of the request head>"}      K: requests being served at that moment, this one too
  {"event": "done", "conn": N, "path": "/a/b", "sent": BYTES}
The query chooses how the file is answered ("?a=1&b=2"):
  status=C        status C with the body "status"
  failsends=K     the first K connections for this target are closed without an answer
  hold=NAME       headers and the first half of the body, then the rest once DIR/NAME exists
  stall=K         announces the whole length, sends K bytes, then goes quiet until the client leaves
  short=K         announces the whole length, sends K bytes and closes
  close           no Content-Length: the end of the body is the end of the connection
  announce=V      "Content-Length: V" whatever the file's size; the file follows, then quiet
  pieces=P&gap=MS the body in P pieces MS milliseconds apart
Every answer carries "Connection: close" and the connection is closed after it.
"""
import argparse
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse

LOCK = threading.Lock()
LOG = None
ROOT = None
STATE = {"conn": 0, "active": 0, "attempts": {}}


def log(event):
    with LOCK:
        LOG.write(json.dumps(event) + "\n")
        LOG.flush()


def read_head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return None
        data += chunk
    return data[: data.index(b"\r\n\r\n") + 4]


def wait_for_close(sock, limit=60.0):
    sock.settimeout(limit)
    try:
        while sock.recv(65536):
            pass
    except OSError:
        pass


def send_head(sock, code, headers):
    reason = {200: "OK", 404: "Not Found"}.get(code, "Status")
    lines = ["HTTP/1.1 %d %s" % (code, reason)] + headers + ["Connection: close"]
    sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))


def file_of(path):
    full = os.path.realpath(os.path.join(ROOT, path.lstrip("/")))
    if not full.startswith(ROOT + os.sep) or not os.path.isfile(full):
        return None
    with open(full, "rb") as f:
        return f.read()


def serve(sock, target, path, query):
    """Answers one request; returns the body bytes sent."""
    option = lambda name: query[name][0] if name in query else None
    if option("failsends") is not None:
        with LOCK:
            seen = STATE["attempts"].get(target, 0)
            STATE["attempts"][target] = seen + 1
        if seen < int(option("failsends")):
            return 0
    if option("status") is not None:
        send_head(sock, int(option("status")), ["Content-Length: 6"])
        sock.sendall(b"status")
        return 6
    body = file_of(path)
    if body is None:
        send_head(sock, 404, ["Content-Length: 6"])
        sock.sendall(b"status")
        return 6
    if option("close") is not None:
        send_head(sock, 200, [])
        sock.sendall(body)
        return len(body)
    if option("announce") is not None:
        send_head(sock, 200, ["Content-Length: " + option("announce")])
        sock.sendall(body)
        wait_for_close(sock)
        return len(body)
    send_head(sock, 200, ["Content-Length: %d" % len(body)])
    if option("hold") is not None:
        half = len(body) // 2
        sock.sendall(body[:half])
        release = os.path.join(ROOT, option("hold"))
        deadline = time.monotonic() + 60.0
        while not os.path.exists(release) and time.monotonic() < deadline:
            time.sleep(0.005)
        sock.sendall(body[half:])
        return len(body)
    if option("stall") is not None:
        sent = int(option("stall"))
        sock.sendall(body[:sent])
        wait_for_close(sock)
        return sent
    if option("short") is not None:
        sent = int(option("short"))
        sock.sendall(body[:sent])
        return sent
    if option("pieces") is not None:
        pieces = int(option("pieces"))
        gap = int(option("gap") or "0") / 1000.0
        size = max(1, (len(body) + pieces - 1) // pieces)
        for start in range(0, len(body), size):
            time.sleep(gap)
            sock.sendall(body[start : start + size])
        return len(body)
    sock.sendall(body)
    return len(body)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        try:
            head = read_head(self.request)
        except OSError:
            return
        if head is None:
            return
        target = head.split(b" ")[1].decode("latin-1")
        raw_path, _, query_text = target.partition("?")
        path = urllib.parse.unquote(raw_path)
        query = urllib.parse.parse_qs(query_text, keep_blank_values=True)
        with LOCK:
            STATE["conn"] += 1
            STATE["active"] += 1
            conn, active = STATE["conn"], STATE["active"]
        log({"event": "request", "conn": conn, "path": path, "target": target, "active": active,
             "head": head.hex()})
        sent = 0
        try:
            sent = serve(self.request, target, path, query)
        except OSError:
            pass
        finally:
            with LOCK:
                STATE["active"] -= 1
            log({"event": "done", "conn": conn, "path": path, "sent": sent})


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    global LOG, ROOT
    ROOT = os.path.realpath(args.root)
    LOG = open(args.log, "a", encoding="utf-8")
    server = Server(("127.0.0.1", 0), Handler)
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
