// Receiving and sending. Both never block and never raise SIGPIPE: the heartbeat must not stall on a
// socket whose peer stopped reading, and a peer that vanished is a send error, not a signal.
#include <sys/socket.h>

#include "fen/lib/osdep.h"

int32_t fen_socket_recv(int32_t sock, void* buffer, int32_t length, int32_t* would_block) {
  *would_block = 0;
  ssize_t result = recv(sock, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
  if (result < 0) {
    fen_os_record_error();
    if (fen_wsa_get_last_error() == FEN_WSAEWOULDBLOCK) *would_block = 1;
    return -1;
  }
  return static_cast<int32_t>(result);
}

int32_t fen_socket_send(int32_t sock, const void* bytes, int32_t length, int32_t* would_block) {
  *would_block = 0;
  ssize_t result = send(sock, bytes, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (result < 0) {
    fen_os_record_error();
    if (fen_wsa_get_last_error() == FEN_WSAEWOULDBLOCK) *would_block = 1;
    return -1;
  }
  return static_cast<int32_t>(result);
}
