// Blowfish's published initial values (the hexadecimal digits of pi), generated into
// blowfish_tables.cpp by fen/tools/gen_blowfish_tables.py.
#pragma once

#include <cstdint>

inline constexpr int BLOWFISH_P_ENTRIES = 18;
inline constexpr int BLOWFISH_S_BOXES = 4;
inline constexpr int BLOWFISH_S_ENTRIES = 256;

extern const std::uint32_t blowfish_initial_p[BLOWFISH_P_ENTRIES];
extern const std::uint32_t blowfish_initial_s[BLOWFISH_S_BOXES][BLOWFISH_S_ENTRIES];
