// The settings-text scrambler: keeps "ProxyPasswd" and "PL" out of plain sight in the settings. A
// scrambled text is the 64-symbol encoding of (time seed XOR key, little-endian) followed by the text
// and its NUL, each byte XORed with the low byte of the next output of a generator seeded with the
// time seed. Every call mixes in the current time, so the same text scrambles differently each second.
#pragma once

#include <cstdint>

#include "platform/base/base.h"
#include "util/scrambler_constants.h"

// 1 and a new text in *out (release it with FreeScrambledString), or 0 with nothing to release.
// An empty text fails and leaves *out as it was.
int ScrambleString(const char* text, DWORD key, char** out);
// As ScrambleString with the given time seed in place of the current time.
int ScrambleStringWithSeed(const char* text, DWORD key, std::uint32_t timeSeed, char** out);

// 1 and the text in *out, or 0 with nothing to release. Decoding stops at the first character
// outside the alphabet; fewer than 5 decoded bytes fail. A wrong key gives garbage, not a failure.
int UnscrambleString(const char* scrambled, DWORD key, char** out);

// Releases a text of ScrambleString or UnscrambleString; null is accepted.
void FreeScrambledString(char* text);
