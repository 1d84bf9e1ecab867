#!/usr/bin/env python3
"""A logging HTTP forward proxy for tests, on 127.0.0.1.

Usage: http_proxy.py --log FILE [--auth USER:PASS]
It prints "PORT <n>" on standard output once it listens, then logs to FILE, one JSON line each:
  {"event": "accept", "conn": N}
  {"event": "request", "conn": N, "head": "<hex of the request head>"}
A request must be in absolute form ("GET http://host:port/path HTTP/1.1"), else it answers 400.
With --auth it answers 407 with a Basic challenge until "Proxy-Authorization" carries USER:PASS.
It forwards to 127.0.0.1 only (rewriting the request line to origin form, dropping the
Proxy-Authorization header) and relays the answer until the origin closes; for any other host it
answers itself with the body "proxy:<host>", so that no test ever resolves a name.
"""
import argparse
import base64
import socket
import socketserver
import urllib.parse

import http_common

LOG = None
COUNTER = [0]
AUTH = None


def answer(sock, code, headers, body):
    http_common.send_response(sock, code, headers + ["Content-Length: %d" % len(body)], body)


def authorised(lines):
    if AUTH is None:
        return True
    expected = b"Basic " + base64.b64encode(AUTH.encode("utf-8"))
    for line in lines[1:]:
        key, _, value = line.partition(b":")
        if key.strip().lower() == b"proxy-authorization" and value.strip() == expected:
            return True
    return False


def forward(sock, lines, rest, url):
    port = url.port or 80
    path = url.path or "/"
    if url.query:
        path += "?" + url.query
    method = lines[0].split(b" ")[0]
    kept = [line for line in lines[1:] if not line.lower().startswith(b"proxy-authorization:")]
    request = b"\r\n".join([method + b" " + path.encode("latin-1") + b" HTTP/1.1"] + kept) + b"\r\n\r\n"
    upstream = socket.create_connection(("127.0.0.1", port))
    upstream.sendall(request + rest)
    while True:
        data = upstream.recv(65536)
        if not data:
            break
        sock.sendall(data)
    upstream.close()


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        with http_common.LOCK:
            COUNTER[0] += 1
            conn = COUNTER[0]
        LOG.write({"event": "accept", "conn": conn})
        try:
            head, rest = http_common.read_head(self.request)
            if head is None:
                return
            LOG.write({"event": "request", "conn": conn, "head": head.hex()})
            lines = head[:-4].split(b"\r\n")
            target = lines[0].split(b" ")[1].decode("latin-1")
            if not target.startswith("http://"):
                answer(self.request, 400, [], b"absolute form expected")
                return
            if not authorised(lines):
                answer(self.request, 407, ['Proxy-Authenticate: Basic realm="proxy"'], b"")
                return
            url = urllib.parse.urlsplit(target)
            if url.hostname == "127.0.0.1":
                forward(self.request, lines, rest, url)
            else:
                answer(self.request, 200, [], ("proxy:" + url.hostname).encode("latin-1"))
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--auth")
    args = parser.parse_args()
    global LOG, AUTH
    LOG = http_common.JsonLog(args.log)
    AUTH = args.auth
    http_common.serve_forever(Handler)


if __name__ == "__main__":
    main()
