"""What the logging HTTP test peers share: the JSON-lines log, reading a request head, answering,
sending a body slowly, and serving on 127.0.0.1 until the test that started the peer is gone.

Body pacing (send_paced) is what makes a peer slow, trickling or stalling: pieces of a given size
a given time apart; the stall of a peer is a send that stops and waits for the client to leave.
"""
import json
import os
import socket
import socketserver
import sys
import threading
import time

LOCK = threading.Lock()


class JsonLog:
    """One JSON object a line, appended and flushed at once, so a test can read it while we run."""

    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")

    def write(self, event):
        with LOCK:
            self.file.write(json.dumps(event) + "\n")
            self.file.flush()


def read_head(sock):
    """The request head up to its blank line and the bytes after it; (None, b"") at the end."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return None, b""
        data += chunk
    end = data.index(b"\r\n\r\n") + 4
    return data[:end], data[end:]


def wait_for_close(sock, limit=60.0):
    """Reads until the client closes (or the limit passes): a peer gone quiet."""
    sock.settimeout(limit)
    try:
        while sock.recv(65536):
            pass
    except OSError:
        pass


REASONS = {200: "OK", 401: "Unauthorized", 404: "Not Found"}


def send_response(sock, code, headers, body=b"", close=True, version="HTTP/1.1"):
    lines = ["%s %d %s" % (version, code, REASONS.get(code, "Status"))] + headers
    if close:
        lines.append("Connection: close")
    sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)


def send_paced(sock, body, piece, gap_ms):
    """The body in pieces of `piece` bytes, `gap_ms` milliseconds before each."""
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    for start in range(0, len(body), max(1, piece)):
        time.sleep(gap_ms / 1000.0)
        sock.sendall(body[start : start + max(1, piece)])


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def exit_with_parent():
    # A test that dies without stopping its peer must not leave it running.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def serve_forever(handler):
    """Listens on an ephemeral port of 127.0.0.1, prints "PORT <n>" and serves each connection on a
    thread of its own."""
    threading.Thread(target=exit_with_parent, daemon=True).start()
    server = Server(("127.0.0.1", 0), handler)
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()
