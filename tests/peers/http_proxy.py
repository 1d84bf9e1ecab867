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
import json
import os
import socket
import socketserver
import sys
import threading
import time
import urllib.parse

LOCK = threading.Lock()
LOG = None
COUNTER = [0]
AUTH = None


def log(event):
    with LOCK:
        LOG.write(json.dumps(event) + "\n")
        LOG.flush()


def read_head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return None, b""
        data += chunk
    end = data.index(b"\r\n\r\n") + 4
    return data[:end], data[end:]


def answer(sock, code, headers, body):
    lines = ["HTTP/1.1 %d Proxy" % code] + headers + [
        "Content-Length: %d" % len(body), "Connection: close"]
    sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)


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
        with LOCK:
            COUNTER[0] += 1
            conn = COUNTER[0]
        log({"event": "accept", "conn": conn})
        try:
            head, rest = read_head(self.request)
            if head is None:
                return
            log({"event": "request", "conn": conn, "head": head.hex()})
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


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def exit_with_parent():
    # A test that dies without stopping its peer must not leave it running.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--auth")
    args = parser.parse_args()
    global LOG, AUTH
    LOG = open(args.log, "a", encoding="utf-8")
    AUTH = args.auth
    threading.Thread(target=exit_with_parent, daemon=True).start()
    server = Server(("127.0.0.1", 0), Handler)
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
