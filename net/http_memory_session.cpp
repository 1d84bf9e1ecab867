// CHTTPMemorySession: one GET into a caller's buffer through a memory file that cannot grow.
#include "net/http_memory_session.h"

#include "net/http_handles.h"
#include "net/http_session_constants.h"
#include "platform/http/http.h"

namespace {

// Fetches one URL into the caller's buffer within a single call and answers with a result code.
// Download checks its arguments, splits the URL, opens session, connection and request in turn,
// then copies the body block by block through a memory file laid over the buffer. Exceptions are
// sorted by class, with an error number kept in m_dwDetail. TextOrNone turns empty text into null,
// so a proxy option is set only from real text.
LPCSTR TextOrNone(LPCSTR text) { return text != nullptr && *text != '\0' ? text : nullptr; }

}  // namespace

UINT CHTTPMemorySession::Download(LPCSTR url, DWORD accessType, LPCSTR proxy, LPCSTR userName, LPCSTR password,
                                  BYTE* buffer, DWORD* size) {
  // A null buffer passes only with capacity 0; an announced length above 0 then gives
  // RESULT_TOO_LARGE.
  if (size == nullptr || (buffer == nullptr && *size != 0)) {
    m_dwDetail = ERROR_INVALID_PARAMETER;
    return RESULT_OTHER;
  }
  // A URL that does not split leaves server and object empty; the request then fails on its own.
  DWORD service = 0;
  CString server;
  CString object;
  INTERNET_PORT port = 0;
  AfxParseURL(url != nullptr ? url : "", service, server, object, port);

  const BOOL proxyCredentials = accessType == INTERNET_OPEN_TYPE_PROXY;
  httphandles::SessionPtr session;
  httphandles::ConnectionPtr connection;
  httphandles::RequestPtr request;
  try {
    session.reset(new (afx) CInternetSession(nullptr, 1, accessType, proxy, nullptr, 0));
    if (proxyCredentials) {
      if (LPCSTR user = TextOrNone(userName)) session->SetOption(INTERNET_OPTION_PROXY_USERNAME, user);
      if (LPCSTR secret = TextOrNone(password)) session->SetOption(INTERNET_OPTION_PROXY_PASSWORD, secret);
    }
    connection.reset(session->GetHttpConnection(server, port, proxyCredentials ? nullptr : userName,
                                                proxyCredentials ? nullptr : password));
    request.reset(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, object, nullptr, 1, nullptr, nullptr,
                                          INTERNET_FLAG_NO_CACHE_WRITE));
    request->SendRequest();

    DWORD status = 0;
    if (request->QueryInfoStatusCode(status) && (status < 200 || status > 299)) return RESULT_STATUS;
    DWORD length = 0;
    // With a capacity of 1000, a length of 1000 goes on and 1001 returns with *size at 1001.
    // Without an announced length, the memory file's fixed size is the limit.
    if (request->QueryInfo(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, length) && length > *size) {
      *size = length;
      return RESULT_TOO_LARGE;
    }

    CMemFile memory;
    memory.Attach(buffer, *size, 0);
    BYTE block[kMemorySessionReadBlock];
    DWORD count = 0;
    for (;;) {
      const UINT got = request->Read(block, sizeof block);
      if (got == 0) break;
      // Past the buffer's end this throws and copies nothing.
      memory.Write(block, got);
      // The count reaches *size only after the last read; an exception midway leaves *size at the
      // capacity, though the buffer may already hold earlier blocks.
      count += got;
    }
    *size = count;
    memory.Detach();
    return RESULT_OK;
  } catch (CInternetException* e) {
    m_dwDetail = e->m_dwError;
    e->Delete();
    return RESULT_INTERNET;
  } catch (CFileException* e) {
    m_dwDetail = GetLastError();
    e->Delete();
    return RESULT_FILE;
  } catch (CException* e) {
    m_dwDetail = GetLastError();
    e->Delete();
    return RESULT_OTHER;
  }
}
