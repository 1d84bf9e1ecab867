// An independent key-exchange peer for the tests: a plain socket on 127.0.0.1 that the test drives
// byte by byte, and the Diffie-Hellman arithmetic done here with OpenSSL's big numbers, so the
// library's exchange is checked against code that is not its own.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "cipher_reference.h"

namespace keyextest {

using ciphertest::Bytes;
using Pump = std::function<void()>;

// A second 1024-bit safe prime, not the library's, so a client is seen to take the server's group.
inline const std::string kPeerModulus =
    "eb46d63a46ba54c05aa9c945ac49805b2918df4971fc4b73db04856552769bbe5c8c405b1d0acf06c7d1895f505bf46e"
    "cf2a45a873f2aa1a94f60ed42794fd8d58c512af21051965cb66a62da0e2f778a5d3a7a2a1d7a1f5002032c1e14707e5"
    "c651ee27118113dbe008ce053aedbc9985545166d5f446c2a4833b128c81a793";
inline const std::string kPeerGenerator = "5";

// Owns one descriptor, with -1 for none, and can be moved but not copied. The library under test
// runs in the same thread, so Accept, Receive and WaitForClose call the pump before each attempt;
// a blocking call there would stop the side it waits for.
class RawSocket {
 public:
  RawSocket() = default;
  // Non-blocking mode starts here, after any connect has finished, so that later calls return
  // EAGAIN instead of holding up the pump.
  explicit RawSocket(int fd) : fd_(fd) {
    if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~RawSocket() {
    if (fd_ >= 0) close(fd_);
  }
  RawSocket(RawSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // The swap hands the old descriptor to the source, whose destructor closes it. Assigning a
  // temporary RawSocket() thus closes the connection at the end of that statement.
  RawSocket& operator=(RawSocket&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }

  bool IsOpen() const { return fd_ >= 0; }

  // Binds to port 0 so that the system picks a free port, then reads the choice back with
  // getsockname. On failure the result is not open and *port is left untouched.
  static RawSocket Listen(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
      close(fd);
      return RawSocket();
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return RawSocket(fd);
  }

  // The connect is still blocking, which is no deadlock in a single thread: the kernel completes
  // the handshake from the listen queue before the server calls accept.
  static RawSocket Connect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return RawSocket();
    }
    return RawSocket(fd);
  }

  // A failed accept is tried again until the time is up; the result is then a socket that is not
  // open.
  RawSocket Accept(const Pump& pump, int timeout_ms = 5000) {
    for (auto deadline = Deadline(timeout_ms); std::chrono::steady_clock::now() < deadline;) {
      pump();
      int fd = accept(fd_, nullptr, nullptr);
      if (fd >= 0) return RawSocket(fd);
      Wait();
    }
    return RawSocket();
  }

  // Goes on after partial writes until everything is handed over. Nothing is pumped here, so when
  // the reader runs in this thread the bytes have to fit the socket buffers.
  void Send(const Bytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      // Without MSG_NOSIGNAL, writing to a connection the other side closed would raise SIGPIPE
      // and end the test process.
      ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (n < 0 && errno == EAGAIN) {
        Wait();
      } else {
        ADD_FAILURE() << "send failed";
        return;
      }
    }
  }
  void Send(const std::string& text) { Send(Bytes(text.begin(), text.end())); }

  // Reads until `count` bytes arrived, the peer ended the stream or the time ran out.
  Bytes Receive(size_t count, const Pump& pump, int timeout_ms = 5000) {
    Bytes bytes;
    for (auto deadline = Deadline(timeout_ms); bytes.size() < count && std::chrono::steady_clock::now() < deadline;) {
      pump();
      unsigned char chunk[4096];
      // Asking for no more than is missing leaves later bytes in the socket for the next call, so
      // a reply can be read field by field.
      ssize_t n = recv(fd_, chunk, std::min(sizeof chunk, count - bytes.size()), 0);
      if (n == 0) break;
      if (n > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
      } else {
        Wait();
      }
    }
    return bytes;
  }

  // Pumps until the other side ended the stream (bytes still arriving are dropped).
  bool WaitForClose(const Pump& pump, int timeout_ms = 5000) {
    for (auto deadline = Deadline(timeout_ms); std::chrono::steady_clock::now() < deadline;) {
      pump();
      unsigned char chunk[4096];
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      // An error other than EAGAIN counts as closed as well, since a side that closes with unread
      // data may send a reset instead of an orderly end.
      if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
      if (n < 0) Wait();
    }
    return false;
  }

 private:
  static sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  static std::chrono::steady_clock::time_point Deadline(int timeout_ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  }
  // Pauses for at most a millisecond and returns early when there is something to read, so the
  // loops neither spin nor keep the pump waiting.
  void Wait() const {
    pollfd fd{fd_, POLLIN, 0};
    poll(&fd, 1, 1);
  }

  int fd_ = -1;
};

inline Bytes U32(uint32_t value) {
  Bytes bytes;
  ciphertest::PutU32(&bytes, value);
  return bytes;
}

// A four-byte length and then the characters without a terminator: "01" takes 4 + 2 = 6 bytes.
inline Bytes Text(const std::string& text) {
  Bytes bytes = U32(static_cast<uint32_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline Bytes Reply(uint32_t status, const std::string& generator, const std::string& modulus,
                   const std::string& server_public) {
  return Join({U32(status), Text(generator), Text(modulus), Text(server_public)});
}

// One side's Diffie-Hellman values on OpenSSL's big numbers.
class DhParty {
 public:
  // Both numbers are hexadecimal text. The exponent has up to 160 bits, and BN_RAND_TOP_ANY lets
  // the leading bits be zero.
  DhParty(std::string generator, std::string modulus) : generator_(std::move(generator)), modulus_(std::move(modulus)) {
    private_.reset(BN_new());
    BN_rand(private_.get(), 160, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  }

  std::string Public() const { return Power(generator_, private_.get()); }
  // Both sides reach the same value, because (g^x)^y equals (g^y)^x modulo p. With p = 23, g = 5
  // and exponents 6 and 15 the public values are 8 and 19, and each side computes 2.
  std::string Secret(const std::string& peer_public) const { return Power(peer_public, private_.get()); }

  // The first key_length bytes of the secret's big-endian value, zero beyond its end.
  static Bytes KeyOf(const std::string& secret, int key_length) {
    BIGNUM* value = nullptr;
    // Given a null pointer, BN_hex2bn allocates the number, which then has to be freed here.
    BN_hex2bn(&value, secret.c_str());
    // BN_num_bytes does not count leading zero bytes, so the secret "00AB" with key length 4
    // becomes ab 00 00 00, not 00 ab 00 00.
    Bytes big_endian(static_cast<size_t>(BN_num_bytes(value)));
    BN_bn2bin(value, big_endian.data());
    BN_free(value);
    // The resize does both jobs: it cuts a longer secret and pads a shorter one with zeros.
    big_endian.resize(static_cast<size_t>(key_length), 0);
    return big_endian;
  }

  // p + delta as upper-case hexadecimal.
  static std::string ModulusPlus(const std::string& modulus, int delta) {
    BIGNUM* value = nullptr;
    BN_hex2bn(&value, modulus.c_str());
    // The word functions take unsigned values, so the sign picks the function. A delta of 0 just
    // rewrites the text in OpenSSL's form.
    if (delta >= 0) {
      BN_add_word(value, static_cast<BN_ULONG>(delta));
    } else {
      BN_sub_word(value, static_cast<BN_ULONG>(-delta));
    }
    std::string text = Hex(value);
    BN_free(value);
    return text;
  }

 private:
  struct BnFree {
    void operator()(BIGNUM* n) const { BN_free(n); }
  };

  static std::string Hex(const BIGNUM* value) {
    // BN_bn2hex writes upper-case whole bytes, 5 as "05", into memory that must go back through
    // OPENSSL_free.
    char* hex = BN_bn2hex(value);
    std::string text = hex;
    OPENSSL_free(hex);
    return text;
  }

  std::string Power(const std::string& base_hex, const BIGNUM* exponent) const {
    BIGNUM* base = nullptr;
    BIGNUM* modulus = nullptr;
    BN_hex2bn(&base, base_hex.c_str());
    BN_hex2bn(&modulus, modulus_.c_str());
    BIGNUM* result = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    BN_mod_exp(result, base, exponent, modulus, ctx);
    std::string text = Hex(result);
    BN_CTX_free(ctx);
    BN_free(result);
    BN_free(modulus);
    BN_free(base);
    return text;
  }

  std::string generator_;
  std::string modulus_;
  std::unique_ptr<BIGNUM, BnFree> private_;
};

// Checks no bounds: the caller must hold at least at + 4 bytes.
inline uint32_t U32At(const Bytes& bytes, size_t at) { return ciphertest::GetU32(bytes.data() + at); }

}  // namespace keyextest
