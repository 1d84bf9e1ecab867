// Name checks and part requests of the download engine.
#include "install/download_parts.h"

#include <algorithm>
#include <cstring>

#include "install/download_constants.h"
#include "install/packed_data.h"

// One bad name refuses the whole file. FetchFileSingle asks this before it opens the output file
// or a request. For a file without parts its own name alone decides.
BOOL HasSafeNames(const CCheckFile& file) {
  if (!packed::IsSafeRelativeName(file.m_strName)) return FALSE;
  for (INT_PTR i = 0; i < file.m_parts.GetSize(); ++i) {
    if (!packed::IsSafePartName(file.m_parts.GetAt(i).m_strPartName)) return FALSE;
  }
  return TRUE;
}

void PartRequestCloser::operator()(CHttpFile* request) const noexcept {
  // An exception leaving a noexcept function would end the program, so a failed close is swallowed
  // here and the delete below still runs.
  try {
    request->Close();
  } catch (CException* e) {
    e->Delete();
  }
  delete request;
}

BOOL OpenPartRequest(CHttpConnection& connection, LPCSTR object, DWORD flags, BOOL setTimeouts,
                     const std::atomic<BOOL>* stop, PartRequestPtr& request, DWORD& error) {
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
  // A request object without a handle counts as a failed open too; it stays in `request`, whose
  // deleter disposes of it.
  if (!request || static_cast<HINTERNET>(*request) == nullptr) {
    error = GetLastError();
    return FALSE;
  }
  request->SetStopFlag(stop);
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
      if (attempt >= kPartSendAttempts || error == ERROR_INTERNET_OPERATION_CANCELLED) return FALSE;
    } catch (CException* e) {
      error = GetLastError();
      e->Delete();
      return FALSE;
    }
  }
}

int CContainerFeed::Feed(const BYTE* data, UINT count) {
  if (m_bPassed) return m_decoder.Decode(data, count);
  // Takes only what the header still lacks. Chunks of 5 and then 20 bytes: the first is held whole
  // and gives 0; the second gives 7 to complete the 12, which are decoded, and its other 13 follow
  // in a second call.
  const UINT taken = std::min<UINT>(count, static_cast<UINT>(kXvdHeaderSize) - m_nHeld);
  std::memcpy(m_header + m_nHeld, data, taken);
  m_nHeld += taken;
  if (m_nHeld < kXvdHeaderSize) return 0;
  m_bPassed = TRUE;
  const int result = m_decoder.Decode(m_header, m_nHeld);
  // With nothing left over, the decoder is not called with an empty chunk.
  if (result < 0 || taken == count) return result;
  return m_decoder.Decode(data + taken, count - taken);
}
