// The framework's file classes: CFile on a host file, CFileStatus, and CMemFile on memory.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/exceptions.h"
#include "platform/base/handles.h"
#include "platform/base/object.h"
#include "platform/base/types.h"
#include "platform/time/ctime.h"

struct CFileStatus {
  CTime m_ctime;          // the birth time where the file system keeps one, else m_mtime
  CTime m_mtime;
  CTime m_atime;
  ULONGLONG m_size = 0;
  BYTE m_attribute = 0;   // CFile::Attribute bits
  BYTE m_padding = 0;
  char m_szFullName[MAX_PATH] = {};  // Windows-shaped
};

// Failures of the system calls throw CFileException* (m_lOsError a Windows number); Read gives a
// short count at the end of the file without an exception; the destructor closes quietly.
class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum Attribute : BYTE { normal = 0x00, readOnly = 0x01, hidden = 0x02, system = 0x04, volume = 0x08,
                          directory = 0x10, archive = 0x20 };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

  static const HANDLE hFileNull;

  CFile() = default;
  // Takes an open handle; it is not closed by the destructor.
  explicit CFile(HANDLE file);
  // Opens at once; throws CFileException* on failure.
  CFile(LPCSTR fileName, UINT openFlags);
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Share flags are accepted, not enforced. Fault point "CreateFileA".
  virtual BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr);
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual void Flush();
  virtual void Close();
  virtual void Abort();  // closes, never throws
  virtual void SetLength(ULONGLONG newLength);
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetLength() const;
  virtual ULONGLONG GetPosition() const;
  virtual CString GetFilePath() const { return m_strFileName; }
  BOOL GetStatus(CFileStatus& status) const;

  static BOOL GetStatus(LPCSTR fileName, CFileStatus& status);
  // Applies the read-only bit and the non-zero write and access times (never the creation time).
  static void SetStatus(LPCSTR fileName, const CFileStatus& status);
  static void Remove(LPCSTR fileName);
  // Fails when the new name exists.
  static void Rename(LPCSTR oldName, LPCSTR newName);

  operator HANDLE() const { return m_hFile; }

  HANDLE m_hFile = INVALID_HANDLE_VALUE;  // hFileNull

 protected:
  int Descriptor() const;  // throws invalidFile when not open
  [[noreturn]] void ThrowErrno(int err) const;

  CString m_strFileName;
  bool m_bCloseOnDelete = false;
};

// A file in memory. An attached buffer is the file, whatever the grow step, and never grows: a
// write past its end throws CMemoryException* and copies nothing. A buffer of its own grows by
// the grow step.
class CMemFile : public CFile {
  DECLARE_DYNAMIC(CMemFile)
 public:
  explicit CMemFile(UINT growBytes = 1024);
  CMemFile(BYTE* buffer, UINT bufferSize, UINT growBytes = 0);
  ~CMemFile() override;

  void Attach(BYTE* buffer, UINT bufferSize, UINT growBytes = 0);
  // Hands the buffer to the caller (a buffer of its own is then freed with free()).
  BYTE* Detach();

  BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr) override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  void Flush() override {}
  void Close() override;
  void Abort() override { Close(); }
  void SetLength(ULONGLONG newLength) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetLength() const override { return m_nFileSize; }
  ULONGLONG GetPosition() const override { return m_nPosition; }

 protected:
  void GrowTo(SIZE_T size);
  void Release();

  BYTE* m_lpBuffer = nullptr;
  SIZE_T m_nBufferSize = 0;
  SIZE_T m_nFileSize = 0;
  SIZE_T m_nPosition = 0;
  UINT m_nGrowBytes = 0;
  bool m_bOwnsBuffer = false;
};
