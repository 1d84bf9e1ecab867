#!/usr/bin/env python3
"""An independent peer of fen's enciphered connections, written from the wire format alone.

It runs the hexadecimal Diffie-Hellman exchange as a server (listening on 127.0.0.1, an ephemeral
port) or as a client (--connect PORT), then carries records framed by a 2-byte big-endian length
inside enciphered records: a header of the padded length P and the plain length L (u32 big-endian
each) and P bytes of ECB ciphertext of the plain bytes padded with zeros to floor(L / B) * B + B.
Blowfish blocks are two little-endian halves; the Rijndael (AES-128) key is made from the first 16
key bytes written as lower-case hexadecimal, each character replaced by the digit of its low four
bits. Both directions use the key bytes taken from the front of the shared secret.

Reports on standard output, one line each, flushed:
  PORT <n>        the port it listens on
  CONNECTED       a connection is established
  STATUS <n>      the status of the server's reply (client)
  KEY <hex>       the key bytes of the finished exchange
  RECV <hex>      one whole record received (its payload)
  EOF             the other side ended the stream
Needs python3-cryptography.
"""
import argparse
import secrets
import socket
import sys
import warnings

warnings.filterwarnings("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

# A 1024-bit safe prime of this peer's own (not the library's), and its generator.
MODULUS = (
    "eb46d63a46ba54c05aa9c945ac49805b2918df4971fc4b73db04856552769bbe5c8c405b1d0acf06c7d1895f505bf46e"
    "cf2a45a873f2aa1a94f60ed42794fd8d58c512af21051965cb66a62da0e2f778a5d3a7a2a1d7a1f5002032c1e14707e5"
    "c651ee27118113dbe008ce053aedbc9985545166d5f446c2a4833b128c81a793"
)
GENERATOR = "5"
VERSION = 0


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def hex_whole_bytes(value):
    text = format(value, "X")
    return "0" + text if len(text) % 2 else text


def u32(value):
    return value.to_bytes(4, "big")


class Stream:
    def __init__(self, conn):
        self.conn = conn
        self.pending = b""

    def take(self, count):
        while len(self.pending) < count:
            data = self.conn.recv(65536)
            if not data:
                raise EOFError
            self.pending += data
        taken, self.pending = self.pending[:count], self.pending[count:]
        return taken

    def take_u32(self):
        return int.from_bytes(self.take(4), "big")

    def take_text(self):
        return self.take(self.take_u32()).decode("ascii")


class RecordCipher:
    def __init__(self, name, key):
        if name == "blowfish":
            self.block = 8
            self.algorithm = algorithms.Blowfish(key)
            self.swap = True
        else:
            self.block = 16
            digits = "".join("0123456789ABCDEF"[ord(ch) & 15] for ch in key[:16].hex())
            self.algorithm = algorithms.AES(bytes.fromhex(digits))
            self.swap = False

    def _halves(self, data):
        if not self.swap:
            return data
        return b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))

    def seal(self, plain):
        padded = len(plain) // self.block * self.block + self.block
        body = plain + bytes(padded - len(plain))
        encryptor = Cipher(self.algorithm, modes.ECB()).encryptor()
        body = self._halves(encryptor.update(self._halves(body)) + encryptor.finalize())
        return u32(padded) + u32(len(plain)) + body

    def open(self, stream):
        padded = stream.take_u32()
        length = stream.take_u32()
        decryptor = Cipher(self.algorithm, modes.ECB()).decryptor()
        body = stream.take(padded)
        plain = self._halves(decryptor.update(self._halves(body)) + decryptor.finalize())
        return plain[:length]


def key_from_secret(secret, key_length):
    key = bytes.fromhex(hex_whole_bytes(secret))[:key_length]
    return key + bytes(key_length - len(key))


def exchange_as_server(stream, key_length):
    version = stream.take_u32()
    wanted = stream.take_u32()
    status = 3 if version != VERSION else (4 if wanted != key_length else 0)
    private = secrets.randbits(160)
    own_public = hex_whole_bytes(pow(int(GENERATOR, 16), private, int(MODULUS, 16)))
    reply = u32(status)
    for text in (GENERATOR, MODULUS, own_public):
        reply += u32(len(text)) + text.encode("ascii")
    stream.conn.sendall(reply)
    if status != 0:
        return None
    client_public = int(stream.take_text(), 16)
    return key_from_secret(pow(client_public, private, int(MODULUS, 16)), key_length)


def exchange_as_client(stream, key_length):
    stream.conn.sendall(u32(VERSION) + u32(key_length))
    status = stream.take_u32()
    generator = stream.take_text()
    modulus = int(stream.take_text(), 16)
    server_public = int(stream.take_text(), 16)
    say("STATUS %d" % status)
    if status != 0:
        return None
    private = secrets.randbits(160)
    own_public = hex_whole_bytes(pow(int(generator, 16), private, modulus))
    stream.conn.sendall(u32(len(own_public)) + own_public.encode("ascii"))
    return key_from_secret(pow(server_public, private, modulus), key_length)


def frame(payload):
    return len(payload).to_bytes(2, "big") + payload


def serve(conn, args):
    say("CONNECTED")
    stream = Stream(conn)
    exchange = exchange_as_client if args.connect is not None else exchange_as_server
    try:
        key = exchange(stream, args.key_length)
    except EOFError:
        say("EOF")
        return
    if key is None:
        conn.close()
        return
    say("KEY " + key.hex())
    cipher = RecordCipher(args.cipher, key)
    for payload in args.send:
        conn.sendall(cipher.seal(frame(bytes.fromhex(payload))))
    plain = b""
    records = 0
    while True:
        try:
            plain += cipher.open(stream)
        except EOFError:
            say("EOF")
            return
        while len(plain) >= 2 and len(plain) >= 2 + int.from_bytes(plain[:2], "big"):
            length = int.from_bytes(plain[:2], "big")
            payload, plain = plain[2:2 + length], plain[2 + length:]
            records += 1
            say("RECV " + payload.hex())
            if args.echo:
                conn.sendall(cipher.seal(frame(payload)))
            if args.close_after_records and records >= args.close_after_records:
                conn.close()
                return


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cipher", choices=("blowfish", "rijndael"), required=True)
    parser.add_argument("--key-length", type=int, default=16)
    parser.add_argument("--connect", type=int, help="connect to this port on 127.0.0.1 instead of listening")
    parser.add_argument("--send", action="append", default=[], help="hex payload sent as one record after the exchange")
    parser.add_argument("--echo", action="store_true", help="send every record back")
    parser.add_argument("--close-after-records", type=int, default=0)
    args = parser.parse_args()

    if args.connect is not None:
        conn = socket.create_connection(("127.0.0.1", args.connect))
        serve(conn, args)
        return
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    say("PORT %d" % listener.getsockname()[1])
    conn, _ = listener.accept()
    serve(conn, args)


if __name__ == "__main__":
    main()
