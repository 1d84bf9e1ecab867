// The framework's exception family. Exceptions are thrown by pointer and released by the catcher
// with Delete():   catch (CException* e) { ...; e->Delete(); }
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/object.h"
#include "platform/base/types.h"

class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  explicit CException(BOOL autoDelete = TRUE) noexcept : m_bAutoDelete(autoDelete) {}
  ~CException() override = default;

  // Frees the exception unless it is a shared static one.
  void Delete() noexcept;

  // The text of the exception; FALSE (and "") when it has none.
  virtual BOOL GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext = nullptr) const;

  // Shows GetErrorMessage's text (else string nMessageID) in a message box; answers the box's
  // result. Defined by the user-interface module. The defaults are MB_OK (0) and "no string".
  int ReportError(UINT nType = 0, UINT nMessageID = 0);

  BOOL m_bAutoDelete;
};

class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
 public:
  explicit CMemoryException(BOOL autoDelete = TRUE) noexcept : CException(autoDelete) {}
  BOOL GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext = nullptr) const override;
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };

  explicit CFileException(int cause = none, LONG osError = -1, LPCSTR fileName = nullptr)
      : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}
  // Its text names the file: "ファイル %1 の処理中にエラーが発生しました。"
  BOOL GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

  int m_cause;
  LONG m_lOsError;  // a Windows error number, never errno
  CString m_strFileName;
};

class CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
 public:
  using CException::CException;
};

class CInternetException : public CException {
  DECLARE_DYNAMIC(CInternetException)
 public:
  explicit CInternetException(DWORD error) noexcept : m_dwContext(0), m_dwError(error) {}
  DWORD_PTR m_dwContext;
  DWORD m_dwError;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, LPCSTR fileName = nullptr);
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowInternetException(DWORD_PTR context, DWORD error = 0);
