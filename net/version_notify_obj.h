// CVersionNotifyObj: one parsed reply 36 of the login server. Its result travels beside it.
#pragma once

#include "platform/base/containers.h"
#include "platform/base/cstring.h"
#include "platform/base/object.h"
#include "platform/base/types.h"

class CVersionNotifyObj : public CObject {
  DECLARE_DYNAMIC(CVersionNotifyObj)

 public:
  CVersionNotifyObj();

  // The byte field's data (null when it is empty) and its count.
  const BYTE* GetBytes() const;
  INT_PTR GetBytesSize() const;

  DWORD m_dwFirst;
  DWORD m_dwSecond;
  DWORD m_dwThird;
  DWORD m_dwFourth;
  CByteArray m_bytes;
  CString m_strText;  // the text field up to its first zero byte
};
