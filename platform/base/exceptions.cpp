// The exception family's run-time classes, texts and throw helpers.
#include "platform/base/exceptions.h"

#include <cstring>
#include <new>

#include "platform/res/framework_strings.h"
#include "platform/res/resources.h"

// The throw helpers create an exception object and throw its address, so the catcher owns it and
// gives it back through Delete(), which frees it only when m_bAutoDelete is set. The
// GetErrorMessage methods find their text, either a string resource or a pattern filled in with
// the file name, and pass it to CopyMessage. That one helper settles missing text, missing buffers
// and truncation for all of them.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CInternetException, CException)

namespace {

// Copies text into the caller's buffer, cut to whole UTF-8 characters.
BOOL CopyMessage(const char* text, LPSTR error, UINT maxError, PUINT helpContext) {
  if (helpContext != nullptr) *helpContext = 0;
  // Without a usable buffer the answer still tells whether a text exists.
  if (error == nullptr || maxError == 0) return text != nullptr;
  if (text == nullptr) {
    error[0] = '\0';
    return FALSE;
  }
  std::size_t n = std::strlen(text);
  if (n > maxError - 1) {
    // One byte is kept for the terminator, then the cut moves back while the first dropped byte is
    // a continuation byte. For 61 C3 A9 and maxError 3, n goes from 2 to 1 and only "a" is copied.
    n = maxError - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(error, text, n);
  error[n] = '\0';
  return TRUE;
}

}  // namespace

void CException::Delete() noexcept {
  if (m_bAutoDelete) delete this;
}

BOOL CException::GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext) const {
  return CopyMessage(nullptr, error, maxError, helpContext);
}

BOOL CMemoryException::GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext) const {
  return CopyMessage(plat::res::FindString(plat::res::kIdsMemoryException), error, maxError, helpContext);
}

BOOL CFileException::GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext) const {
  const char* pattern = plat::res::FindString(plat::res::kIdsFileException);
  if (pattern == nullptr) return CopyMessage(nullptr, error, maxError, helpContext);
  CString text = plat::FormatPlaceholders(pattern, {m_strFileName.GetString()});
  return CopyMessage(text.GetString(), error, maxError, helpContext);
}

void AfxThrowMemoryException() {
  // Without memory for a new exception object, a shared one that Delete() keeps.
  static CMemoryException shared(FALSE);
  // The nothrow form gives null on failure, where plain new would throw std::bad_alloc past a
  // catch of CException*.
  CMemoryException* e = new (std::nothrow) CMemoryException;
  if (e == nullptr) throw &shared;
  throw e;
}

void AfxThrowFileException(int cause, LONG osError, LPCSTR fileName) {
  throw new CFileException(cause, osError, fileName);
}

void AfxThrowUserException() { throw new CUserException; }

void AfxThrowInternetException(DWORD_PTR context, DWORD error) {
  auto* e = new CInternetException(error);
  e->m_dwContext = context;
  throw e;
}
