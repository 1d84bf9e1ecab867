// CVersionNotifyObj.
#include "net/version_notify_obj.h"

// Read access goes straight into the member array, so a pointer from GetBytes lasts only while
// m_bytes keeps its storage.
IMPLEMENT_DYNAMIC(CVersionNotifyObj, CObject)

CVersionNotifyObj::CVersionNotifyObj() : m_dwFirst(0), m_dwSecond(0), m_dwThird(0), m_dwFourth(0) {}

const BYTE* CVersionNotifyObj::GetBytes() const { return m_bytes.GetData(); }

INT_PTR CVersionNotifyObj::GetBytesSize() const { return m_bytes.GetSize(); }
