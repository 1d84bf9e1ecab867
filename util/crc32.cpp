// CCrc32. Eight bytes are folded per step through eight derived tables (the first is the standard
// byte table); the result is the same as feeding one byte at a time.
#include "util/crc32.h"

#include <array>
#include <memory>
#include <new>

#include "platform/fs/fs.h"

namespace {

// Reflected form: the register shifts right, and its lowest bit decides whether this constant is
// folded in.
constexpr std::uint32_t kPolynomial = 0xEDB88320u;
constexpr std::size_t kFileBlock = 65536;

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// Row k holds the register after byte n has been followed by k zero bytes. Row 0 runs the eight
// bit steps; each later row pushes the row before it through one more zero byte, so rows must be
// filled in ascending order.
constexpr Tables MakeTables() {
  Tables t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) {
      c = (c & 1) ? kPolynomial ^ (c >> 1) : c >> 1;
    }
    t[0][n] = c;
  }
  for (std::size_t k = 1; k < t.size(); ++k) {
    for (std::size_t n = 0; n < 256; ++n) {
      t[k][n] = t[k - 1][n] >> 8 ^ t[0][t[k - 1][n] & 0xFF];
    }
  }
  return t;
}
constexpr Tables kTables = MakeTables();
// For 128, seven shifts bring the bit down to 1 and the eighth shifts it out, leaving the
// polynomial itself.
static_assert(kTables[0][1] == 0x77073096u && kTables[0][128] == 0xEDB88320u);

// Puts the lowest address in the lowest byte, so neither the host's byte order nor the alignment
// of p matters.
std::uint32_t Load32(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

CCrc32::CCrc32() { Reset(); }

void CCrc32::Reset() { m_running = 0xFFFFFFFFu; }

DWORD CCrc32::GetValue() const { return ~m_running; }

// The result is the complement, not the checksum passed in: SetValue(0) stores and returns
// 0xFFFFFFFF, the same state as after Reset.
DWORD CCrc32::SetValue(DWORD checksum) {
  m_running = ~checksum;
  return m_running;
}

void CCrc32::Update(const void* bytes, size_t count) {
  const BYTE* p = static_cast<const BYTE*>(bytes);
  std::uint32_t c = m_running;
  for (; count >= 8; count -= 8, p += 8) {
    // The 32-bit register overlaps just the first four bytes. The first byte has seven more behind
    // it in the step and so uses table 7; the last uses table 0.
    const std::uint32_t lo = Load32(p) ^ c;
    const std::uint32_t hi = Load32(p + 4);
    c = kTables[7][lo & 0xFF] ^ kTables[6][lo >> 8 & 0xFF] ^ kTables[5][lo >> 16 & 0xFF] ^ kTables[4][lo >> 24] ^
        kTables[3][hi & 0xFF] ^ kTables[2][hi >> 8 & 0xFF] ^ kTables[1][hi >> 16 & 0xFF] ^ kTables[0][hi >> 24];
  }
  for (; count > 0; --count, ++p) {
    c = c >> 8 ^ kTables[0][(c ^ *p) & 0xFF];
  }
  m_running = c;
}

// Adds to the running value without a reset. After a failed read, the blocks already fed stay in
// it, so call Reset before starting over.
BOOL CCrc32::UpdateFromFile(LPCSTR path, DWORD* error) {
  if (error != nullptr) {
    *error = 0;
  }
  const std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kFileBlock]);
  if (!buffer) {
    if (error != nullptr) {
      *error = ERROR_NOT_ENOUGH_MEMORY;
    }
    return FALSE;
  }
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (error != nullptr) {
      *error = GetLastError();
    }
    return FALSE;
  }
  BOOL result = TRUE;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer.get(), static_cast<DWORD>(kFileBlock), &read, nullptr)) {
      // The error code is fetched before CloseHandle, which could replace it.
      if (error != nullptr) {
        *error = GetLastError();
      }
      result = FALSE;
      break;
    }
    // A successful read of zero bytes marks the end of the file.
    if (read == 0) {
      break;
    }
    Update(buffer.get(), read);
  }
  CloseHandle(file);
  return result;
}
