#!/usr/bin/env python3
"""A logging HTTP/1.1 test server on 127.0.0.1 that misbehaves on request.

Usage: http_origin.py --log FILE
It prints "PORT <n>" on standard output once it listens (an ephemeral port), then serves every
connection on its own thread. Each event is one JSON line appended to FILE (flushed at once):
  {"event": "accept", "conn": N}
  {"event": "request", "conn": N, "head": "<hex of the request head up to its blank line>"}
What it answers is chosen by the request's path (query "?a=1&b=2" gives options):
  /bytes/N          N bytes of a fixed pattern, Content-Length N
      ?chunked      ... as chunks of 1000 bytes, without Content-Length
      ?cutchunk     ... chunked, the connection closed before the last chunk
      ?close        ... without Content-Length, ended by closing
      ?bytewise     ... one byte per write
      ?short=K      ... announces N, sends K bytes, closes
      ?stall=K      ... announces N, sends K bytes, then goes quiet until the client leaves
      ?writes=P&gap=MS  ... in P writes MS milliseconds apart
      ?keep         ... (by length or chunked) without "Connection: close", kept as for /keep
  /tag/TEXT         the body TEXT
  /keep/TEXT        the body TEXT without "Connection: close"; the connection then stays open for
                    further requests, and {"event": "eof", "conn": N} is logged when the client
                    closes it
  /bye/TEXT         the body TEXT without "Connection: close", as if the connection stayed open;
                    then the server closes it and logs {"event": "closed", "conn": N}
  /proxyauth        407 with a Basic proxy challenge, as if it were a proxy
  /status/CODE      that status, the body "status"
  /length/VALUE     "Content-Length: VALUE" as given, the body "abc", then quiet until the client leaves
  /auth/USER/PASS   401 with a Basic challenge unless "Authorization: Basic" carries USER:PASS
      ?digest       the challenge offers Digest only
      ?keep         the welcome without "Connection: close", the connection kept as for /keep
  /redirect/N       ?code=C (302): a redirect to /redirect/N-1; /redirect/0 answers "landed"
  /goto/C?to=URL    status C with "Location: URL"
  /silent           reads the request, closes without an answer
  /idle             reads the request, answers nothing until the client leaves
  /garbage          answers bytes that are not HTTP
  /reset            reads the request, resets the connection
Every other answer carries "Connection: close" and the connection is closed after it.
"""
import argparse
import base64
import socket
import socketserver
import struct
import urllib.parse

import http_common
from http_common import read_head, send_paced, send_response, wait_for_close

LOG = None
COUNTER = [0]


def pattern(n):
    return bytes((i * 7 + 3) % 251 for i in range(n))


def header_value(head, name):
    for line in head.split(b"\r\n")[1:]:
        key, _, value = line.partition(b":")
        if key.strip().lower() == name.lower():
            return value.strip()
    return None


def serve_bytes(sock, n, query):
    """True when the connection stays open for another request."""
    body = pattern(n)
    keep = "keep" in query
    if "chunked" in query or "cutchunk" in query:
        send_response(sock, 200, ["Transfer-Encoding: chunked"], close=not keep)
        for start in range(0, n, 1000):
            part = body[start : start + 1000]
            sock.sendall(b"%x\r\n" % len(part) + part + b"\r\n")
        if "chunked" in query:
            sock.sendall(b"0\r\n\r\n")
        return keep and "chunked" in query
    if "close" in query:
        send_response(sock, 200, [], body)
        return False
    send_response(sock, 200, ["Content-Length: %d" % n], close=not keep)
    if "short" in query:
        sock.sendall(body[: int(query["short"][0])])
    elif "stall" in query:
        sock.sendall(body[: int(query["stall"][0])])
        wait_for_close(sock)
    elif "bytewise" in query:
        send_paced(sock, body, 1, 0)
    elif "writes" in query:
        writes = int(query["writes"][0])
        send_paced(sock, body, (n + writes - 1) // writes, int(query.get("gap", ["0"])[0]))
    else:
        sock.sendall(body)
    return keep and not ("short" in query or "stall" in query)


def serve_auth(sock, head, user, password, query):
    expected = b"Basic " + base64.b64encode(
        urllib.parse.unquote_to_bytes(user) + b":" + urllib.parse.unquote_to_bytes(password))
    if header_value(head, b"Authorization") == expected:
        keep = "keep" in query
        send_response(sock, 200, ["Content-Length: 7"], b"welcome", close=not keep)
        return keep
    challenge = 'Digest realm="peer", nonce="abc"' if "digest" in query else 'Basic realm="peer"'
    send_response(sock, 401, ["WWW-Authenticate: " + challenge, "Content-Length: 6"], b"denied")
    return False


def serve(sock, head):
    """Answers one request; true when the connection stays open for another, "bye" when the
    server closes it although the answer let the client keep it."""
    target = head.split(b" ")[1].decode("latin-1")
    path, _, query_text = target.partition("?")
    query = urllib.parse.parse_qs(query_text, keep_blank_values=True)
    parts = path.split("/")[1:]
    kind = parts[0] if parts else ""
    if kind == "bytes":
        return serve_bytes(sock, int(parts[1]), query)
    elif kind == "tag":
        body = parts[1].encode("latin-1")
        send_response(sock, 200, ["Content-Length: %d" % len(body)], body)
    elif kind == "keep":
        body = parts[1].encode("latin-1")
        send_response(sock, 200, ["Content-Length: %d" % len(body)], body, close=False)
        return True
    elif kind == "bye":
        body = parts[1].encode("latin-1")
        send_response(sock, 200, ["Content-Length: %d" % len(body)], body, close=False)
        return "bye"
    elif kind == "proxyauth":
        send_response(sock, 407, ['Proxy-Authenticate: Basic realm="fake"', "Content-Length: 0"])
    elif kind == "status":
        send_response(sock, int(parts[1]), ["Content-Length: 6"], b"status")
    elif kind == "length":
        send_response(sock, 200, ["Content-Length: " + urllib.parse.unquote(parts[1])], b"abc")
        wait_for_close(sock)
    elif kind == "auth":
        return serve_auth(sock, head, parts[1], parts[2], query)
    elif kind == "redirect":
        left = int(parts[1])
        if left == 0:
            send_response(sock, 200, ["Content-Length: 6"], b"landed")
        else:
            code = int(query.get("code", ["302"])[0])
            location = "/redirect/%d?code=%d" % (left - 1, code)
            send_response(sock, code, ["Location: " + location, "Content-Length: 0"])
    elif kind == "goto":
        send_response(sock, int(parts[1]), ["Location: " + query["to"][0], "Content-Length: 0"])
    elif kind == "silent":
        pass
    elif kind == "idle":
        wait_for_close(sock)
    elif kind == "garbage":
        sock.sendall(b"THIS IS NOT HTTP AT ALL\r\n\r\n")
    elif kind == "reset":
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
    else:
        send_response(sock, 404, ["Content-Length: 6"], b"status")


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        with http_common.LOCK:
            COUNTER[0] += 1
            conn = COUNTER[0]
        LOG.write({"event": "accept", "conn": conn})
        try:
            while True:
                head, _ = read_head(self.request)
                if head is None:
                    LOG.write({"event": "eof", "conn": conn})
                    return
                LOG.write({"event": "request", "conn": conn, "head": head.hex()})
                kept = serve(self.request, head)
                if kept == "bye":
                    self.request.close()
                    LOG.write({"event": "closed", "conn": conn})
                    return
                if not kept:
                    return
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    global LOG
    LOG = http_common.JsonLog(args.log)
    http_common.serve_forever(Handler)


if __name__ == "__main__":
    main()
