/*
 * Implements a file held in one memory block, with a capacity, a logical size and a position kept
 * apart. Write and SetLength make room through GrowTo before touching bytes, and only a block the
 * object owns can grow or is freed. Attach borrows a caller's block at fixed capacity, while
 * Detach hands the block out and leaves the object empty.
 */
#include <cstdlib>
#include <cstring>

#include "platform/fs/cfile.h"

IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT growBytes) : m_nGrowBytes(growBytes), m_bOwnsBuffer(true) {}

CMemFile::CMemFile(BYTE* buffer, UINT bufferSize, UINT growBytes) { Attach(buffer, bufferSize, growBytes); }

CMemFile::~CMemFile() { Release(); }

void CMemFile::Release() {
  if (m_bOwnsBuffer) std::free(m_lpBuffer);
  m_lpBuffer = nullptr;
  m_nBufferSize = 0;
  m_nFileSize = 0;
  m_nPosition = 0;
}

void CMemFile::Attach(BYTE* buffer, UINT bufferSize, UINT growBytes) {
  Release();
  m_lpBuffer = buffer;
  m_nBufferSize = buffer != nullptr ? bufferSize : 0;
  m_nFileSize = m_nBufferSize;
  m_nGrowBytes = growBytes;
  m_bOwnsBuffer = false;
}

BYTE* CMemFile::Detach() {
  BYTE* buffer = m_lpBuffer;
  m_lpBuffer = nullptr;
  m_nBufferSize = 0;
  m_nFileSize = 0;
  m_nPosition = 0;
  m_bOwnsBuffer = true;
  // The object won't free this block any more. One it allocated itself comes from realloc, so it
  // has to be released with free.
  return buffer;
}

BOOL CMemFile::Open(LPCSTR fileName, UINT, CFileException* error) {
  if (error != nullptr) {
    error->m_cause = CFileException::genericException;
    error->m_lOsError = static_cast<LONG>(ERROR_INVALID_PARAMETER);
    error->m_strFileName = fileName;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

void CMemFile::GrowTo(SIZE_T size) {
  if (size <= m_nBufferSize) return;
  if (!m_bOwnsBuffer || m_nGrowBytes == 0) AfxThrowMemoryException();
  // Rounds up to a whole number of growth steps: size 1025 with steps of 1024 gives 2048. If the
  // sum wraps round, the result is below size and the next line throws.
  SIZE_T capacity = (size + m_nGrowBytes - 1) / m_nGrowBytes * m_nGrowBytes;
  if (capacity < size) AfxThrowMemoryException();
  // A failed realloc leaves the old block alone, and m_lpBuffer still points to it when the
  // exception is thrown.
  auto* grown = static_cast<BYTE*>(std::realloc(m_lpBuffer, capacity));
  if (grown == nullptr) AfxThrowMemoryException();
  m_lpBuffer = grown;
  m_nBufferSize = capacity;
}

UINT CMemFile::Read(void* buffer, UINT count) {
  if (m_nPosition >= m_nFileSize || count == 0) return 0;
  SIZE_T available = m_nFileSize - m_nPosition;
  UINT done = available < count ? static_cast<UINT>(available) : count;
  std::memcpy(buffer, m_lpBuffer + m_nPosition, done);
  m_nPosition += done;
  return done;
}

void CMemFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  SIZE_T end = m_nPosition + count;
  if (end < m_nPosition) AfxThrowMemoryException();
  GrowTo(end);
  // Seek may go past the end, so the gap is zeroed: with size 4 and position 10, bytes 4 to 9
  // become 0.
  if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
  std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
  m_nPosition = end;
  if (end > m_nFileSize) m_nFileSize = end;
}

void CMemFile::Close() { Release(); }

void CMemFile::SetLength(ULONGLONG newLength) {
  if (newLength > static_cast<ULONGLONG>(SIZE_MAX)) AfxThrowMemoryException();
  auto length = static_cast<SIZE_T>(newLength);
  GrowTo(length);
  // Needed even without new memory, as bytes from earlier, longer contents may still lie there.
  if (length > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, length - m_nFileSize);
  m_nFileSize = length;
  if (m_nPosition > length) m_nPosition = length;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
  LONGLONG base = from == begin ? 0
                  : from == current ? static_cast<LONGLONG>(m_nPosition)
                  : from == end ? static_cast<LONGLONG>(m_nFileSize)
                                : -1;
  // An unknown origin has base -1 and fails here. So does a result below zero (base 3, offset -5)
  // or one past INT64_MAX, tested without overflowing.
  if (base < 0 || (offset < 0 && offset < -base) || (offset > 0 && offset > INT64_MAX - base))
    AfxThrowFileException(CFileException::badSeek, -1, nullptr);
  m_nPosition = static_cast<SIZE_T>(base + offset);
  return m_nPosition;
}
