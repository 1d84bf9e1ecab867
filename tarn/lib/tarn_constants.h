// Numbers the Tarn library leaves to its builder, in one place.
#pragma once

#include <cstdint>

namespace tarn_constants {

// A connection table index lives in 16 bits of a handle, and 0xFFFF marks the null handle.
inline constexpr int32_t kMaxConnections = 65535;
// Serials handed out per second; the 65,536th record of a second is refused.
inline constexpr uint16_t kSerialsPerSecond = 0xFFFF;
// Connections accepted from one listening socket in one pass.
inline constexpr int32_t kAcceptsPerPass = 64;
// Sockets per direction in one select-like poll, and so the size of a poll group.
inline constexpr uint32_t kPollGroupSize = 64;
// Default of the smallest Diffie-Hellman modulus a client accepts: a smaller group gives no secrecy.
inline constexpr uint32_t kDefaultMinModulusBits = 1024;
// Largest numbers of the parameter block and of the public values, in bytes.
inline constexpr uint32_t kMaxNumberBytes = 256;
// Byte records of the suite context.
inline constexpr uint32_t kByteRecordCapacity = 2048;
// Big-number frame stack: initial marks and the ceiling of its doubling.
inline constexpr uint32_t kFrameStackInitial = 256;
inline constexpr uint32_t kFrameStackMax = 65536;
// Big numbers per item of the big-number context.
inline constexpr uint32_t kNumbersPerItem = 16;

}  // namespace tarn_constants
