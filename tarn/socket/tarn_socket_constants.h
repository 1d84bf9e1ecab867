// Numbers CTarnSocket leaves to its builder.
#pragma once

#include <cstdint>

namespace tarn_socket_constants {

// Big-number memory the socket class reserves when it starts the library: items for 4 * 3
// frames of temporaries and numbers of up to 256 32-bit words.
inline constexpr uint32_t kBigNumberItems = 3;
inline constexpr uint32_t kBigNumberWords = 256;
// One context for the whole process.
inline constexpr int32_t kContexts = 1;
// Milliseconds one heartbeat may wait for input.
inline constexpr int32_t kHeartbeatMs = 100;
// The error a Connect ends with while the socket's own connection is still alive.
inline constexpr int32_t kAlreadyConnected = -18;
// The error of a host name that cannot be resolved.
inline constexpr int32_t kHostNotFound = -999;

}  // namespace tarn_socket_constants
