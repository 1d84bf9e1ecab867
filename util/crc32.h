// CCrc32: the standard CRC-32 (reflected polynomial 0xEDB88320, as zlib and PKZIP compute it) over
// memory and over whole files.
#pragma once

#include <cstddef>

#include "platform/base/base.h"

class CCrc32 {
 public:
  CCrc32();
  virtual ~CCrc32() = default;

  void Reset();
  // The checksum of everything fed since the last reset.
  DWORD GetValue() const;
  // Continues from an earlier checksum; answers the new running value.
  DWORD SetValue(DWORD checksum);
  void Update(const void* bytes, size_t count);
  // Feeds a whole file: 1, or 0 with the system's error code in *error (when given).
  BOOL UpdateFromFile(LPCSTR path, DWORD* error);

 private:
  // The complement of the checksum so far.
  DWORD m_running;
};
