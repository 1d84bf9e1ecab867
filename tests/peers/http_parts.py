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
  quiet           no answer at all until the client leaves
  failsends=K     the first K connections for this target are closed without an answer
  hold=NAME       headers and the first half of the body, then the rest once DIR/NAME exists
  stall=K         announces the whole length, sends K bytes, then goes quiet until the client leaves
  short=K         announces the whole length, sends K bytes and closes
  close           no Content-Length: the end of the body is the end of the connection
                  (with short=K: only the first K bytes, as a cut HTTP/1.0 answer)
  announce=V      "Content-Length: V" whatever the file's size; the file follows, then quiet
  extra=K         the file and K bytes more, all announced
  pieces=P&gap=MS the body in P pieces MS milliseconds apart
  trickle=B&gap=MS  the body in pieces of B bytes MS milliseconds apart (a slow sender)
Every answer carries "Connection: close" and the connection is closed after it.
"""
import argparse
import os
import socketserver
import time
import urllib.parse

import http_common

LOG = None
ROOT = None
STATE = {"conn": 0, "active": 0, "attempts": {}}


def file_of(path):
    full = os.path.realpath(os.path.join(ROOT, path.lstrip("/")))
    if not full.startswith(ROOT + os.sep) or not os.path.isfile(full):
        return None
    with open(full, "rb") as f:
        return f.read()


def serve(sock, target, path, query):
    """Answers one request; returns the body bytes sent."""
    option = lambda name: query[name][0] if name in query else None
    head = lambda headers: http_common.send_response(sock, 200, headers)
    if option("failsends") is not None:
        with http_common.LOCK:
            seen = STATE["attempts"].get(target, 0)
            STATE["attempts"][target] = seen + 1
        if seen < int(option("failsends")):
            return 0
    if option("quiet") is not None:
        http_common.wait_for_close(sock)
        return 0
    if option("status") is not None:
        http_common.send_response(sock, int(option("status")), ["Content-Length: 6"], b"status")
        return 6
    body = file_of(path)
    if body is None:
        http_common.send_response(sock, 404, ["Content-Length: 6"], b"status")
        return 6
    if option("close") is not None:
        if option("short") is not None:
            body = body[: int(option("short"))]
        head([])
        sock.sendall(body)
        return len(body)
    if option("announce") is not None:
        head(["Content-Length: " + option("announce")])
        sock.sendall(body)
        http_common.wait_for_close(sock)
        return len(body)
    if option("extra") is not None:
        body += b"x" * int(option("extra"))
    head(["Content-Length: %d" % len(body)])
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
        http_common.wait_for_close(sock)
        return sent
    if option("short") is not None:
        sent = int(option("short"))
        sock.sendall(body[:sent])
        return sent
    gap = int(option("gap") or "0")
    if option("pieces") is not None:
        pieces = int(option("pieces"))
        http_common.send_paced(sock, body, (len(body) + pieces - 1) // pieces, gap)
        return len(body)
    if option("trickle") is not None:
        http_common.send_paced(sock, body, int(option("trickle")), gap)
        return len(body)
    sock.sendall(body)
    return len(body)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        try:
            head, _ = http_common.read_head(self.request)
        except OSError:
            return
        if head is None:
            return
        target = head.split(b" ")[1].decode("latin-1")
        raw_path, _, query_text = target.partition("?")
        path = urllib.parse.unquote(raw_path)
        query = urllib.parse.parse_qs(query_text, keep_blank_values=True)
        with http_common.LOCK:
            STATE["conn"] += 1
            STATE["active"] += 1
            conn, active = STATE["conn"], STATE["active"]
        LOG.write({"event": "request", "conn": conn, "path": path, "target": target, "active": active,
                   "head": head.hex()})
        sent = 0
        try:
            sent = serve(self.request, target, path, query)
        except OSError:
            pass
        finally:
            with http_common.LOCK:
                STATE["active"] -= 1
            LOG.write({"event": "done", "conn": conn, "path": path, "sent": sent})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    global LOG, ROOT
    ROOT = os.path.realpath(args.root)
    LOG = http_common.JsonLog(args.log)
    http_common.serve_forever(Handler)


if __name__ == "__main__":
    main()
