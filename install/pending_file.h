// A downloaded file on its way into the game folder. It is written under a temporary name in the
// destination's own folder and renamed over the destination only once it is whole, so a failed or
// stopped download leaves the old file (or none) in place, never a part that a later check could
// take for the finished file.
#pragma once

#include "platform/framework.h"

class CPendingFile {
 public:
  // The working file of a destination: in its folder, a name no listed file can have, within the
  // length limit of one folder entry.
  static CString WorkingPathOf(const CString& destination);

  CPendingFile() = default;
  // A file that was not committed is closed and its temporary removed.
  ~CPendingFile();
  CPendingFile(const CPendingFile&) = delete;
  CPendingFile& operator=(const CPendingFile&) = delete;

  // Makes the destination's folders, clears a read-only destination's attribute and creates the
  // temporary file (an earlier one is truncated). FALSE with the cause in `error`; a destination
  // that is a folder is refused as access denied, as opening it for writing would be.
  BOOL Open(LPCSTR destination, CFileException* error);
  BOOL IsOpen() const { return m_file.m_hFile != CFile::hFileNull; }

  // Throw CFileException* on failure.
  void Write(const void* data, UINT count) { m_file.Write(data, count); }
  void Flush() { m_file.Flush(); }
  // Sets the last-access and last-write times (and the creation time where the system keeps one).
  BOOL SetTimes(const FILETIME& creation, const FILETIME& lastWrite);
  // Closes the file and renames it over the destination; throws CFileException* when either fails
  // (the temporary file is then removed).
  void Commit();
  // Closes quietly and removes the temporary file.
  void Discard() noexcept;

  const CString& GetDestination() const { return m_strDestination; }
  const CString& GetTempPath() const { return m_strTemp; }

 private:
  CFile m_file;
  CString m_strDestination;
  CString m_strTemp;  // empty once committed or discarded
};
