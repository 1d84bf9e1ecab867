// Constants of the settings-text scrambler that the program chose for itself. The alphabet and the
// generator's seeding sequence are part of the stored format: every "ProxyPasswd" and "PL" value
// written so far depends on them, so they never change. The proxy-password key is a setting whose
// default is the value below.
#pragma once

#include <cstdint>

#include "platform/base/base.h"

// The 64 symbols of the text encoding, index 0 first. None of them is changed by a settings file or
// the registry: no blank, tab, quote, '=', ';', '[', ']', '%' or backslash.
inline constexpr char kText64Alphabet[] = "pkceEK-8jbCiYudR9ISqnNoZ42g0fGl6hyPAUM1vLF5xWaDHmT_sOBV73wtXJzQr";

// The 32-bit linear congruential sequence that seeds the 521-word generator: state = state * a + c.
inline constexpr std::uint32_t kRandom521SeedMultiplier = 1664525u;
inline constexpr std::uint32_t kRandom521SeedIncrement = 1013904223u;

// Key under which "ProxyPasswd" is scrambled, unless the settings give another.
inline constexpr DWORD kDefaultProxyPasswordKey = 0xAA5BF365u;

// The key in force for "ProxyPasswd"; the same for writing and reading. Safe from any thread.
DWORD GetProxyPasswordKey();
void SetProxyPasswordKey(DWORD key);
