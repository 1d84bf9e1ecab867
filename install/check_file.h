// File records of the file information: one CCheckFile per listed file, one CDLFileInfo per
// downloadable part of it.
#pragma once

#include "platform/framework.h"

// Flags of a CCheckFile.
enum : DWORD {
  CHECKFILE_NEEDS_UPDATE = 0x1,   // set by the installed-file check
  CHECKFILE_LEFT_OUT = 0x4,       // not among the files to install; such a record is not kept
  CHECKFILE_UNCOMPRESSED = 0x10,  // the parts are stored without the package container
  CHECKFILE_WRITTEN = 0x1000,     // the download engine has written the file
};

// One downloadable part of a file.
class CDLFileInfo {
 public:
  DWORD m_dwFlags = 0;           // 0x10 uncompressed (long form); the file's flags (short form)
  DWORD m_dwValue1 = 0;          // first value of the long form; the file value in the short form
  ULONGLONG m_qwSize1 = 0;       // first size of the long form; the file size in the short form
  CString m_strPartName;         // relative to the URL path; the bytes the server sent
  DWORD m_dwValue2 = 0;
  ULONGLONG m_qwDownloadSize = 0;  // bytes of the part as transferred
  CString m_strLocalName;
};

// One file of the file information.
class CCheckFile {
 public:
  DWORD m_dwFlags = 0;
  CString m_strName;             // relative to the game folder, UTF-8
  DWORD m_dwValue = 0;
  ULONGLONG m_qwSize = 0;        // bytes of the file as written into the game folder
  FILETIME m_ftCreation{};
  FILETIME m_ftLastWrite{};
  CArray<CDLFileInfo, CDLFileInfo&> m_parts;

  void SetUpdate() { m_dwFlags |= CHECKFILE_NEEDS_UPDATE; }
  BOOL IsWritten() const { return (m_dwFlags & CHECKFILE_WRITTEN) != 0; }
  // Sum of the download sizes of every part.
  ULONGLONG GetDownloadSize() const;
};
