// Name checks and part requests of the download engine.
#include "install/download_parts.h"

#include "install/download_constants.h"
#include "install/packed_data.h"

BOOL HasSafeNames(const CCheckFile& file) {
  if (!packed::IsSafeRelativeName(file.m_strName)) return FALSE;
  for (INT_PTR i = 0; i < file.m_parts.GetSize(); ++i) {
    if (!packed::IsSafePartName(file.m_parts.GetAt(i).m_strPartName)) return FALSE;
  }
  return TRUE;
}

void PartRequestCloser::operator()(CHttpFile* request) const noexcept {
  try {
    request->Close();
  } catch (CException* e) {
    e->Delete();
  }
  delete request;
}

BOOL OpenPartRequest(CHttpConnection& connection, LPCSTR object, DWORD flags, BOOL setTimeouts,
                     PartRequestPtr& request, DWORD& error) {
  try {
    request.reset(connection.OpenRequest(CHttpConnection::HTTP_VERB_GET, object, nullptr, 1, nullptr, nullptr, flags));
    if (request && setTimeouts) {
      request->SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, kPartRequestTimeoutMs);
      request->SetOption(INTERNET_OPTION_SEND_TIMEOUT, kPartRequestTimeoutMs);
    }
  } catch (CInternetException* e) {
    error = e->m_dwError;
    e->Delete();
    return FALSE;
  } catch (CException* e) {
    error = GetLastError();
    e->Delete();
    return FALSE;
  }
  if (!request || static_cast<HINTERNET>(*request) == nullptr) {
    error = GetLastError();
    return FALSE;
  }
  return TRUE;
}

BOOL SendPartRequest(CHttpFile& request, DWORD& error) {
  // The stop flag is not looked at between the attempts.
  for (int attempt = 1;; ++attempt) {
    try {
      request.SendRequest();
      return TRUE;
    } catch (CInternetException* e) {
      error = e->m_dwError;
      e->Delete();
      if (attempt >= kPartSendAttempts) return FALSE;
    } catch (CException* e) {
      error = GetLastError();
      e->Delete();
      return FALSE;
    }
  }
}
