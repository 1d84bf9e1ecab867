// The Tarn transport library: contexts of TCP connections with record framing, an optional
// Diffie-Hellman hello and AES-CBC records, fixed pools and one poll call that does all the work.
// Single-threaded: every callback runs inside tarn_poll on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct tarn_context;
struct tarn_suite;

// A connection as the application names it: the second its record was taken, and the record's
// serial (low 16 bits) with its table index (high 16 bits). A closed connection's handle never
// matches a later connection.
struct tarn_handle {
  uint32_t second;
  uint32_t serial_index;
};
inline constexpr tarn_handle tarn_null_handle = {0, 0xFFFFFFFFu};

// Addresses are IPv4 bytes in network order and ports in host order.
struct tarn_addr {
  uint8_t local_ip[4];
  uint16_t local_port;
  uint8_t peer_ip[4];
  uint16_t peer_port;
};

struct tarn_config {
  uint32_t max_connections;   // slots of the context; not 0
  uint32_t receive_bytes;     // per-connection receive buffer, SO_RCVBUF and the suite's work buffer
  uint32_t send_bytes;        // per-connection send buffer and SO_SNDBUF
  uint32_t user_bytes;        // per-connection user area, may be 0
  int32_t idle_timeout;       // seconds without consumed input before a close; not 0
  const tarn_suite* suite;    // null for plain records
  uint32_t key_length;        // AES key bytes: 16, 24 or 32
  const uint8_t* params;      // Diffie-Hellman parameter block (server side), or null
  uint32_t params_length;
};

// Record kinds.
inline constexpr uint32_t TARN_KIND_BIN16 = 0;
inline constexpr uint32_t TARN_KIND_BIN32 = 1;
inline constexpr uint32_t TARN_KIND_TEXT = 2;
inline constexpr uint32_t TARN_KIND_RAW = 3;
inline constexpr uint32_t TARN_KIND_RAW_COUNTED = 4;

// Close reasons handed to the close callback (0 never reaches it).
inline constexpr int32_t TARN_CLOSE_LOCAL_FAILURE = 0;
inline constexpr int32_t TARN_CLOSE_BROKEN = 1;
inline constexpr int32_t TARN_CLOSE_SHUTDOWN = 2;
inline constexpr int32_t TARN_CLOSE_IDLE = 3;
inline constexpr int32_t TARN_CLOSE_PARSER = 6;
inline constexpr int32_t TARN_CLOSE_HANDSHAKE = 9;

// Result codes. -1 to -33 and -999 are the Windows Sockets errors (see tarn_error_from_os).
inline constexpr int32_t TARN_E_BAD_CONFIG = -3;
inline constexpr int32_t TARN_E_NO_BUFFERS = -16;
inline constexpr int32_t TARN_E_IN_PROGRESS = -23;
inline constexpr int32_t TARN_E_WOULD_BLOCK = -28;
inline constexpr int32_t TARN_E_NOT_CONNECTED = -30;
inline constexpr int32_t TARN_E_SHUTDOWN = -33;
inline constexpr int32_t TARN_E_NO_MEMORY = -34;
inline constexpr int32_t TARN_E_NO_CONNECTION = -101;
inline constexpr int32_t TARN_E_BAD_HANDLE = -102;
inline constexpr int32_t TARN_E_BAD_CONTEXT = -103;
inline constexpr int32_t TARN_E_TOO_LONG = -104;
inline constexpr int32_t TARN_E_SUITE = -105;
inline constexpr int32_t TARN_E_HELLO_NOT_SENT = -106;
inline constexpr int32_t TARN_E_DECIPHER = -107;
inline constexpr int32_t TARN_E_ENCIPHER = -111;
inline constexpr int32_t TARN_E_HELLO_REJECTED = -112;
inline constexpr int32_t TARN_E_NO_ROOM = -113;
inline constexpr int32_t TARN_E_OTHER = -999;

// Callbacks receive the handle as its two values. A record callback returns a negative number to
// refuse the record (the connection closes with reason 6); for kind 4 it returns the bytes used.
using tarn_record_callback = int32_t (*)(uint32_t second, uint32_t serial_index, uint8_t* data,
                                         uint32_t length);
using tarn_established_callback = int32_t (*)(uint32_t second, uint32_t serial_index);
using tarn_close_callback = int32_t (*)(uint32_t second, uint32_t serial_index, int32_t reason);

// Library. Order: tarn_crypto_init, tarn_socket_startup, tarn_init ... tarn_finish,
// tarn_crypto_finish, tarn_socket_cleanup.
int tarn_crypto_init(uint32_t item_count, uint32_t word_count);
void tarn_crypto_finish();
int tarn_socket_startup();
int tarn_socket_cleanup();
int tarn_init(int32_t max_contexts, int32_t max_connections);
void tarn_finish();
int32_t tarn_poll(int32_t timeout_ms);

// The last error of the calling thread: a library code or a mapped socket error.
int32_t tarn_last_error();
void tarn_set_error(int32_t code);
int32_t tarn_error_from_os(int32_t code);

// The smallest Diffie-Hellman modulus a client accepts in a server's hello (default 1024 bits).
void tarn_set_min_modulus_bits(uint32_t bits);
uint32_t tarn_min_modulus_bits();

// Contexts.
tarn_context* tarn_context_create(const tarn_config* config);
void tarn_context_destroy(tarn_context* context);
tarn_record_callback tarn_context_set_protocol(tarn_context* context, uint32_t kind,
                                               tarn_record_callback callback);
tarn_close_callback tarn_context_set_close_callback(tarn_context* context,
                                                    tarn_close_callback callback);
tarn_handle tarn_context_connect(tarn_context* context, const tarn_addr* address);

// Connections.
int tarn_conn_is_valid(uint32_t second, uint32_t serial_index);
int32_t tarn_conn_write(uint32_t second, uint32_t serial_index, const void* data, uint32_t length);
int32_t tarn_conn_shutdown(uint32_t second, uint32_t serial_index);
int tarn_conn_is_ready(uint32_t second, uint32_t serial_index);
int tarn_conn_check_connected(uint32_t second, uint32_t serial_index);
void* tarn_conn_user_area(uint32_t second, uint32_t serial_index);
void tarn_conn_set_timeout(uint32_t second, uint32_t serial_index, int32_t seconds);

// Cipher suites: Diffie-Hellman then AES-CBC; suite 1 chains its vectors across records, suite 2
// starts every record from the vector of the server's hello.
extern const tarn_suite tarn_suite_dh_aes;
extern const tarn_suite tarn_suite_dh_aes_iv;
