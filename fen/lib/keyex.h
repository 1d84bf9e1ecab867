// The Diffie-Hellman key exchange that a connection with cipher flags runs before its first record.
// The I/O pass runs one step per pass in place of the decoder; the steps read erb and write their
// messages straight into ewb. All numbers travel as hexadecimal texts preceded by a u32 length.
//
//   client opening: version (u32), key length (u32)
//   server reply:   status (u32: 0 accepted, 3 version differs, 4 key length differs),
//                   G, generator text, M, modulus text, Y, server public value text
//   client answer:  X, client public value text
#pragma once

#include <cstdint>

struct fen_conn;

// Server reply statuses.
enum : uint32_t {
  FEN_KEYEX_STATUS_OK = 0,
  FEN_KEYEX_STATUS_BAD_VERSION = 3,
  FEN_KEYEX_STATUS_BAD_KEY_LENGTH = 4,
};

// Appends the opening to ewb and sets the state to 1: 0, or -2 when it does not fit.
int32_t keyex_start_client(fen_conn* rec);
// 0 while waiting for bytes or after progress, or a negative code (also the last error, except a
// refusing accept callback's result, which the server step hands on unchanged).
int32_t keyex_client_step(fen_conn* rec);
int32_t keyex_server_step(fen_conn* rec);

// A fresh private exponent: 40 lower-case hexadecimal digits, cut to size - 1 characters. 0, or
// -1 (the text empty) when the operating system's random source fails.
int32_t fen_sha1_keygen(char* text, int32_t size);

// Sets the send key, then the receive key, from the first key-length bytes of the secret's text;
// key bytes the text does not reach are zero.
void fen_conn_set_keys_from_hex(fen_conn* rec, const char* hex);
