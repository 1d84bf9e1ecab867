// Byte buffers over one pool element each: append at the end, consume from the front, and move
// the held bytes back to the start only when an append would not fit otherwise.
#pragma once

#include <cstdint>

#include "fen/lib/types.h"

int32_t fen_buf_init(fen_buf* buf, int32_t pool);
void fen_buf_free(fen_buf* buf);
int32_t fen_buf_push(fen_buf* buf, const void* bytes, int32_t count);
int32_t fen_buf_shift(fen_buf* buf, void* destination, int32_t count);
int32_t fen_buf_space(const fen_buf* buf);
int32_t fen_buf_len(const fen_buf* buf);
void fen_buf_peek(const fen_buf* buf, unsigned char** front, int32_t* count);
