#!/usr/bin/env python3
"""A TCP test peer speaking records framed by a 2- or 4-byte big-endian length.

It listens on 127.0.0.1 (an ephemeral port unless --port is given) or connects to 127.0.0.1:PORT,
and reports on standard output, one line each, flushed:
  PORT <n>        the port it listens on
  CONNECTED       a connection is established
  RECV <hex>      one whole record received (its payload)
  RAW <hex>       every chunk as it arrived (with --raw)
  EOF             the other side ended the stream
What it does on a connection is set by the options: write raw chunks, echo records, answer the
first record, close. Standard library only.
"""
import argparse
import socket
import sys
import time


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def frame(payload, length_bytes):
    return len(payload).to_bytes(length_bytes, "big") + payload


def serve(conn, args):
    say("CONNECTED")
    for chunk in args.send:
        conn.sendall(bytes.fromhex(chunk))
        time.sleep(args.pause_ms / 1000.0)
    if args.close_after_send:
        conn.close()
        return
    pending = b""
    records = 0
    while True:
        data = conn.recv(65536)
        if not data:
            say("EOF")
            conn.close()
            return
        if args.raw:
            say("RAW " + data.hex())
        pending += data
        while len(pending) >= args.length_bytes:
            length = int.from_bytes(pending[:args.length_bytes], "big")
            if len(pending) < args.length_bytes + length:
                break
            payload = pending[args.length_bytes:args.length_bytes + length]
            pending = pending[args.length_bytes + length:]
            records += 1
            say("RECV " + payload.hex())
            if args.echo:
                conn.sendall(frame(payload, args.length_bytes))
            if records == 1 and args.reply_raw is not None:
                conn.sendall(bytes.fromhex(args.reply_raw))
            if args.close_after_records and records >= args.close_after_records:
                conn.close()
                return


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--length-bytes", type=int, choices=(2, 4), default=2)
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: ephemeral)")
    parser.add_argument("--connect", type=int, help="connect to this port on 127.0.0.1 instead of listening")
    parser.add_argument("--send", action="append", default=[], help="raw hex bytes written on connection")
    parser.add_argument("--pause-ms", type=int, default=0, help="pause after each --send chunk")
    parser.add_argument("--close-after-send", action="store_true")
    parser.add_argument("--echo", action="store_true", help="send every record back")
    parser.add_argument("--reply-raw", help="raw hex bytes written when the first record arrives")
    parser.add_argument("--close-after-records", type=int, default=0)
    parser.add_argument("--raw", action="store_true", help="also report every chunk as it arrived")
    parser.add_argument("--once", action="store_true", help="serve one connection, then exit")
    args = parser.parse_args()

    if args.connect is not None:
        conn = socket.create_connection(("127.0.0.1", args.connect))
        serve(conn, args)
        return
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(16)
    say("PORT %d" % listener.getsockname()[1])
    while True:
        conn, _ = listener.accept()
        serve(conn, args)
        if args.once:
            return


if __name__ == "__main__":
    try:
        main()
    except (BrokenPipeError, ConnectionResetError, KeyboardInterrupt):
        pass
