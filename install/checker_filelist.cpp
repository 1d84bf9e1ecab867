// The file information's reader: header, file records and their parts.
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "install/checker_app.h"
#include "install/checker_core.h"
#include "install/packed_data.h"
#include "install/saturating.h"
#include "platform/fs/fs.h"

namespace {

enum : int { kBadData = -183, kNameTooLong = -182, kNoMemory = -181 };

constexpr BYTE kFileFlagLateFile = 0x20;
constexpr BYTE kFileFlagUncompressed = 0x40;
constexpr BYTE kPartFlagUncompressed = 0x40;

BOOL AtEnd(CFile& file) { return file.GetPosition() >= file.GetLength(); }

// The file a name ends up as below the game folder, whatever its separators, "." and empty
// components: two names of one destination would share one working file and one result.
std::string DestinationKey(const CString& name) {
  const std::optional<std::string> host = plat::HostPath(CString("\\") + name);
  return host ? *host : std::string(name.GetString(), static_cast<size_t>(name.GetLength()));
}

// A name of a fixed buffer: its length below the limit, then its bytes.
int ReadLimitedName(CFile& file, CString& raw) {
  ULONGLONG length = 0;
  if (!ReadPackedNumber(file, length)) return kBadData;
  if (length >= packed::kNameLimit) return kNameTooLong;
  if (!packed::ReadText(file, length, raw)) return kBadData;
  return 0;
}

int ReadPartName(CFile& file, CString& name) {
  const int result = ReadLimitedName(file, name);
  if (result != 0) return result;
  return packed::IsSafePartName(name) ? 0 : kBadData;
}

int ReadHeaderExtraRecord(CFile& file) {
  DWORD value = 0;
  ULONGLONG number = 0;
  if (!packed::ReadDword(file, value) || !ReadPackedNumber(file, number)) return kBadData;
  CString text;
  return ReadLimitedName(file, text);
}

// One part of the long form.
int ReadLongPart(CFile& file, CDLFileInfo& part) {
  BYTE flags = 0;
  DWORD value1 = 0, value2 = 0;
  ULONGLONG size1 = 0, downloadSize = 0;
  if (!packed::ReadByte(file, flags) || !packed::ReadDword(file, value1) || !ReadPackedNumber(file, size1) ||
      !packed::ReadDword(file, value2) || !ReadPackedNumber(file, downloadSize))
    return kBadData;
  CString name;
  if (const int result = ReadPartName(file, name); result != 0) return result;
  try {
    part.m_dwFlags = (flags & kPartFlagUncompressed) ? DWORD(CHECKFILE_UNCOMPRESSED) : DWORD(0);
    part.m_dwValue1 = value1;
    part.m_qwSize1 = size1;
    part.m_strPartName = name;
    part.m_dwValue2 = value2;
    part.m_qwDownloadSize = downloadSize;
  } catch (CException* e) {
    e->Delete();
    return kNoMemory;
  }
  return 0;
}

}  // namespace

int CCheckerCore::ParseFileList(const BYTE* data, ULONGLONG size) {
  CMemFile file;
  file.Attach(const_cast<BYTE*>(data), static_cast<UINT>(size), 1024);

  int result = 0;
  ULONGLONG number = 0;
  ULONGLONG recordCount = 0;
  BYTE extra = 0;
  if (!ReadPackedNumber(file, number)) {
    result = kBadData;
  } else {
    m_dwListNumber = static_cast<DWORD>(number);
    if (!ReadPackedNumber(file, number)) result = kBadData;
  }
  if (result == 0) {
    m_dwVersion1 = static_cast<DWORD>(number);
    if (!ReadPackedNumber(file, number)) result = kBadData;
  }
  if (result == 0) {
    m_dwVersion2 = static_cast<DWORD>(number);
    if (!ReadPackedString(file, m_strUrlPath) || !ReadPackedNumber(file, number) ||
        !ReadPackedNumber(file, recordCount) || !packed::ReadByte(file, extra))
      result = kBadData;
  }
  if (result == 0 && extra != 0) {
    result = ReadHeaderExtraRecord(file);
    if (result == 0) result = ReadHeaderExtraRecord(file);
  }

  const DWORD count = static_cast<DWORD>(recordCount);
  std::unordered_set<std::string> destinations;
  for (DWORD i = 0; result == 0 && i < count; ++i) {
    // Fewer records than announced end the list quietly, at a record boundary only.
    if (AtEnd(file)) break;
    result = ParseFileRecord(file, destinations);
  }

  file.Detach();
  return result;
}

int CCheckerCore::ParseFileRecord(CFile& file, std::unordered_set<std::string>& destinations) {
  BYTE partCount = 0, fileFlags = 0;
  DWORD value = 0;
  ULONGLONG size = 0;
  FILETIME creation{}, lastWrite{};
  if (!packed::ReadByte(file, partCount) || !packed::ReadByte(file, fileFlags) || !packed::ReadDword(file, value) ||
      !ReadPackedNumber(file, size) || !packed::ReadFileTime(file, creation) ||
      !packed::ReadFileTime(file, lastWrite))
    return kBadData;
  CString raw;
  if (const int result = ReadLimitedName(file, raw); result != 0) return result;
  // Decoded before anything is kept; a name that would leave the game folder is bad data.
  CString name;
  if (!packed::DecodeName(raw, name) || !packed::IsSafeRelativeName(name)) return kBadData;
  // A list that names one destination twice cannot be installed as listed.
  if (!destinations.insert(DestinationKey(name)).second) return kBadData;

  std::unique_ptr<CCheckFile> record;
  try {
    record.reset(new (afx) CCheckFile);
    record->m_strName = name;
    record->m_dwValue = value;
    record->m_qwSize = size;
    record->m_ftCreation = creation;
    record->m_ftLastWrite = lastWrite;
    record->m_dwFlags = 0;
    if ((fileFlags & kFileFlagLateFile) && !m_pApp->IsAllFilesSelected()) record->m_dwFlags |= CHECKFILE_LEFT_OUT;
    if (fileFlags & kFileFlagUncompressed) record->m_dwFlags |= CHECKFILE_UNCOMPRESSED;
  } catch (CException* e) {
    e->Delete();
    return kNoMemory;
  }

  int partError = 0;
  if (partCount == 0) {
    DWORD partValue = 0;
    ULONGLONG downloadSize = 0;
    if (!packed::ReadDword(file, partValue) || !ReadPackedNumber(file, downloadSize)) return kBadData;
    CString partName;
    if (const int result = ReadPartName(file, partName); result != 0) return result;
    try {
      record->m_parts.SetSize(1);
      CDLFileInfo& part = record->m_parts[0];
      part.m_dwFlags = record->m_dwFlags;
      part.m_dwValue1 = record->m_dwValue;
      part.m_qwSize1 = record->m_qwSize;
      part.m_strPartName = partName;
      part.m_dwValue2 = partValue;
      part.m_qwDownloadSize = downloadSize;
    } catch (CException* e) {
      e->Delete();
      return kNoMemory;
    }
  } else {
    try {
      record->m_parts.SetSize(partCount);
    } catch (CException* e) {
      e->Delete();
      return kNoMemory;
    }
    // Parts missing at the end of the data stay as new; a bad part ends the parse once the record
    // is counted and kept.
    for (int i = 0; i < partCount && partError == 0; ++i) {
      if (AtEnd(file)) break;
      partError = ReadLongPart(file, record->m_parts[i]);
    }
  }

  m_qwBytesNeeded = SaturatingAdd(m_qwBytesNeeded, record->m_qwSize);
  if (record->m_dwFlags & CHECKFILE_LEFT_OUT) return partError;
  try {
    m_allFiles.AddTail(record.get());
    record.release();
  } catch (CException* e) {
    e->Delete();
    return kNoMemory;
  }
  return partError;
}
