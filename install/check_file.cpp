// File records of the file information.
#include "install/check_file.h"

#include "install/saturating.h"

ULONGLONG CCheckFile::GetDownloadSize() const {
  ULONGLONG total = 0;
  for (INT_PTR i = 0; i < m_parts.GetSize(); ++i) total = SaturatingAdd(total, m_parts[i].m_qwDownloadSize);
  return total;
}
