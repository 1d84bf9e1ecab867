// The stream coders between the raw buffers (erb, ewb) and the plain ones (rb, wb), and their
// choice from a context's cipher flags.
#pragma once

#include <cstdint>

struct fen_conn;
struct tcpcontext;

int32_t fen_decoder_none(fen_conn* rec, uint32_t serial);
int32_t fen_encoder_none(fen_conn* rec, uint32_t serial);

// Chooses the context's decoder and encoder from its cipher flags and refuses the combinations
// it cannot serve: 0, or -26 / -37 / -6 with the log text of the refusal.
int32_t fen_coders_select(tcpcontext* ctx);
