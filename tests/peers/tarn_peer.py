#!/usr/bin/env python3
"""An independent Tarn peer for the wire tests, on 127.0.0.1 only.

It speaks the Diffie-Hellman hello and the AES-CBC records of both cipher suites with
bin16 framing, using Python's own big integers and python3-cryptography's AES.

  server: listens on an ephemeral port, prints it, sends its hello with the parameters,
          takes the client's hello and answers every record R with "<R>" until the
          client closes.
  client: connects to --port, takes the server's hello, answers with its own and sends
          the records of --records (hex, comma-separated), each expected back as "<R>".

The exit status is 0 when everything was as expected; diagnostics go to stderr.
"""
import argparse
import os
import secrets
import socket
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

TIMEOUT = 10


def fail(message):
    print("tarn_peer: " + message, file=sys.stderr)
    sys.exit(2)


def recv_exact(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_record(sock):
    header = recv_exact(sock, 2)
    if header is None:
        return None
    (length,) = struct.unpack(">H", header)
    body = recv_exact(sock, length)
    if body is None:
        fail("stream ended inside a record")
    return body


def frame(payload):
    return struct.pack(">H", len(payload)) + payload


def number_bytes(n):
    return n.to_bytes(max(1, (n.bit_length() + 7) // 8), "big")


def key_pair(p, g):
    bits = p.bit_length() - 1
    x = secrets.randbits(bits) | (1 << (bits - 1))
    return x, pow(g, x, p)


class Records:
    """Enciphers and deciphers record bodies of one connection."""

    def __init__(self, suite, secret, key_length, iv):
        material = number_bytes(secret)[:key_length]
        self.key = material + b"\0" * (key_length - len(material))
        self.chained = suite == 1
        self.send_iv = iv
        self.receive_iv = iv

    def encipher(self, plain):
        padded = (len(plain) + 15) // 16 * 16
        encryptor = Cipher(algorithms.AES(self.key), modes.CBC(self.send_iv)).encryptor()
        cipher = encryptor.update(plain + b"\0" * (padded - len(plain))) + encryptor.finalize()
        if self.chained:
            self.send_iv = cipher[-16:]
        return cipher + bytes([padded - len(plain)])

    def decipher(self, body):
        if len(body) < 17 or (len(body) - 1) % 16:
            fail("enciphered body of %d bytes" % len(body))
        plain_length = len(body) - 1 - (body[-1] & 15)
        decryptor = Cipher(algorithms.AES(self.key), modes.CBC(self.receive_iv)).decryptor()
        plain = decryptor.update(body[:-1]) + decryptor.finalize()
        if self.chained:
            self.receive_iv = body[-17:-1]
        return plain[:plain_length]


def check_public(y, p):
    if not 1 < y < p - 1:
        fail("public value out of range")


def serve(args):
    p, g = int(args.p, 16), int(args.g, 16)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(TIMEOUT)
    print(listener.getsockname()[1], flush=True)
    conn, _ = listener.accept()
    conn.settimeout(TIMEOUT)
    x, y = key_pair(p, g)
    pb, gb = number_bytes(p), number_bytes(g)
    iv = os.urandom(16) if args.suite == 2 else b"\0" * 16
    hello = bytes([len(number_bytes(y)) - 1]) + number_bytes(y) + bytes([len(pb) - 1, len(gb) - 1]) + pb + gb
    if args.suite == 2:
        hello += iv
    conn.sendall(frame(hello))
    client_hello = read_record(conn)
    if client_hello is None or len(client_hello) < 2:
        fail("no client hello")
    length = client_hello[0] + 1
    peer = int.from_bytes(client_hello[1 : 1 + length], "big")
    check_public(peer, p)
    records = Records(args.suite, pow(peer, x, p), args.key_length, iv)
    count = 0
    while True:
        body = read_record(conn)
        if body is None:
            break
        plain = records.decipher(body)
        conn.sendall(frame(records.encipher(b"<" + plain + b">")))
        count += 1
    if count != args.expect:
        fail("served %d records, expected %d" % (count, args.expect))


def connect(args):
    conn = socket.create_connection(("127.0.0.1", args.port), timeout=TIMEOUT)
    hello = read_record(conn)
    if hello is None:
        fail("no server hello")
    length = hello[0] + 1
    peer = int.from_bytes(hello[1 : 1 + length], "big")
    at = 1 + length
    lp, lg = hello[at] + 1, hello[at + 1] + 1
    p = int.from_bytes(hello[at + 2 : at + 2 + lp], "big")
    g = int.from_bytes(hello[at + 2 + lp : at + 2 + lp + lg], "big")
    at += 2 + lp + lg
    iv = b"\0" * 16
    if args.suite == 2:
        iv = hello[at : at + 16]
        if len(iv) != 16:
            fail("suite-2 hello without its vector")
    check_public(peer, p)
    x, y = key_pair(p, g)
    records = Records(args.suite, pow(peer, x, p), args.key_length, iv)
    messages = [bytes.fromhex(m) for m in args.records.split(",") if m] if args.records else []
    own_hello = frame(bytes([len(number_bytes(y)) - 1]) + number_bytes(y))
    joined = args.joined and messages
    if joined:
        # The hello and the first record in one write: the server must take both from one read.
        conn.sendall(own_hello + frame(records.encipher(messages[0])))
    else:
        conn.sendall(own_hello)
    for index, message in enumerate(messages):
        if not (joined and index == 0):
            conn.sendall(frame(records.encipher(message)))
        reply = read_record(conn)
        if reply is None:
            fail("connection ended before the reply")
        if records.decipher(reply) != b"<" + message + b">":
            fail("wrong reply")
    conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["server", "client"])
    parser.add_argument("--suite", type=int, choices=[1, 2], required=True)
    parser.add_argument("--key-length", type=int, default=16)
    parser.add_argument("--p", default="")
    parser.add_argument("--g", default="02")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--records", default="")
    parser.add_argument("--expect", type=int, default=0)
    parser.add_argument("--joined", action="store_true")
    args = parser.parse_args()
    if args.mode == "server":
        serve(args)
    else:
        connect(args)


if __name__ == "__main__":
    main()
