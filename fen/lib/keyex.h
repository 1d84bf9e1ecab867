// The Diffie-Hellman key exchange that a connection with cipher flags runs before its first record.
// The I/O pass runs one step per pass in place of the decoder; the steps read erb and write ewb.
#pragma once

#include <cstdint>

struct fen_conn;

int32_t keyex_start_client(fen_conn* rec);
int32_t keyex_client_step(fen_conn* rec);
int32_t keyex_server_step(fen_conn* rec);
