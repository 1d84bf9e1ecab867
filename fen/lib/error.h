// The library's last error and its codes.
#pragma once

#include <cstdint>

enum : int32_t {
  FEN_OK = 0,
  FEN_ECIPHER = -1,
  FEN_ENOROOM = -2,
  FEN_ESTATE = -3,
  FEN_EINVAL = -6,
  FEN_ENOMEM = -7,
  FEN_ENOCIRC = -8,
  FEN_ESOCKET = -10,
  FEN_EBIND = -11,
  FEN_ERESOLVE = -12,
  FEN_ELISTEN = -13,
  FEN_ENONBLOCK = -16,
  FEN_ECONNECT = -17,
  FEN_EKEYEX_ROOM = -18,
  FEN_EKEYEX_REFUSED = -19,
  FEN_ECONNECTING = -20,
  FEN_EKEYEX_PENDING = -21,
  FEN_EPADNEG = -22,
  FEN_EPADBLOCK = -23,
  FEN_ELENGTH = -24,
  FEN_EUNSUPPORTED = -26,
  FEN_ESTALE = -28,
  FEN_ENOTELEMENT = -32,
  FEN_ENOCONNPOOL = -36,
  FEN_EKEYLEN = -37,
  FEN_EACCEPT = -38,
  FEN_ESOCKOPT = -39,
  FEN_EWSASTARTUP = -41,
  FEN_ESENDROOM = -44,
  FEN_ETOOLONG = -45,
  FEN_ESHORT = -46,
  FEN_ECLOSED = -62,
  FEN_EFINALIZE = -63,
  FEN_EWRITECLOSED = -64,
  FEN_EPOOL = -79,
};

int32_t fen_get_last_error();
// Stores the code as the last error and gives it back, so failures read `return fen_fail(-6);`.
int32_t fen_set_last_error(int32_t code);
