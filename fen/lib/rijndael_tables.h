// Round tables of the table-driven Rijndael: derived at compile time from the AES S-box and the
// (Inv)MixColumns matrices of FIPS 197, so no hand-typed constants stand in the source.
#pragma once

#include <cstdint>

struct rijndael_table_set {
  std::uint32_t te[4][256];  // SubBytes + ShiftRows + MixColumns, one table per row rotation
  std::uint32_t td[4][256];  // InvSubBytes + InvMixColumns, likewise
  std::uint32_t te4[256];    // the S-box, its byte in all four lanes
  std::uint32_t td4[256];    // the inverse S-box, likewise
  std::uint32_t rcon[10];    // 0x01000000, 0x02000000, ... 0x36000000
};

extern const rijndael_table_set rijndael_tables;
