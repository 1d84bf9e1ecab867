// How a download reaches the web: the internet session's access type and a named proxy with its
// credentials, which go only to the proxy (after it asks for them), never to the server.
#pragma once

#include "platform/framework.h"

class CInternetAccess {
 public:
  // No proxy.
  void SetDirect();
  // A null proxy means the system's settings; otherwise the named proxy "host:port".
  void SetProxy(LPCSTR proxy, LPCSTR userName, LPCSTR password);

  // A new session with these settings (framework allocation); throws as CInternetSession does.
  CInternetSession* OpenSession() const;

 private:
  DWORD m_dwAccessType = INTERNET_OPEN_TYPE_DIRECT;
  CString m_strProxy;
  CString m_strUserName;
  CString m_strPassword;
};
