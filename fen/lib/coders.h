// The stream coders between the raw buffers (erb, ewb) and the plain ones (rb, wb), and their
// choice from a context's cipher flags.
#pragma once

#include <cstdint>

struct fen_conn;
struct tcpcontext;

// Plain coders: move at most 8192 bytes unchanged; 0.
int32_t fen_decoder_none(fen_conn* rec, uint32_t serial);
int32_t fen_encoder_none(fen_conn* rec, uint32_t serial);

// Enciphered record stream: every record is a header of the padded length P and the plain length
// L (u32 big-endian each) and P bytes of ECB ciphertext, the L plain bytes padded with zeros. A
// decoder deciphers one whole record from erb into rb and returns L (0 while it waits); an encoder
// enciphers one chunk of wb as one record into ewb and returns P + 8 (0 while it waits).
int32_t fen_decoder_blowfish(fen_conn* rec, uint32_t serial);
int32_t fen_encoder_blowfish(fen_conn* rec, uint32_t serial);
int32_t fen_decoder_rijndael(fen_conn* rec, uint32_t serial);
int32_t fen_encoder_rijndael(fen_conn* rec, uint32_t serial);

// Chooses the context's decoder and encoder from its cipher flags and refuses the combinations
// it cannot serve: 0, or -26 / -37 / -6 with the log text of the refusal.
int32_t fen_coders_select(tcpcontext* ctx);
