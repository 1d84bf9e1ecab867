// Downloads one URL over HTTP into the caller's buffer, synchronously on the calling thread.
#pragma once

#include "platform/framework.h"
#include "platform/http/wininet.h"

class CHTTPMemorySession {
 public:
  enum Result : UINT {
    RESULT_OK = 0,          // the whole body is in the buffer; the size holds its length
    RESULT_STATUS = 1,      // a status outside 200 to 299
    RESULT_TOO_LARGE = 2,   // the announced length is larger than the buffer; the size holds it
    RESULT_INTERNET = 3,    // an internet exception; the detail holds its error number
    RESULT_FILE = 4,        // a file exception; the detail holds the last error
    RESULT_OTHER = 5,       // any other exception (a body longer than the buffer); the last error
  };

  CHTTPMemorySession() = default;
  virtual ~CHTTPMemorySession() = default;

  // On entry *size holds the buffer's capacity. The access type is INTERNET_OPEN_TYPE_DIRECT,
  // _PRECONFIG or _PROXY with the proxy "host:port". With a named proxy the user name and password
  // are the proxy's and go only to it; otherwise they are offered to the server when it asks.
  // The buffer is never written beyond its capacity.
  UINT Download(LPCSTR url, DWORD accessType, LPCSTR proxy, LPCSTR userName, LPCSTR password, BYTE* buffer,
                DWORD* size);

  // The error number of the last failed download (0 until one failed).
  DWORD GetDetail() const { return m_dwDetail; }

 private:
  DWORD m_dwDetail = 0;
};
