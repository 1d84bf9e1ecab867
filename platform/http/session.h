// CInternetSession: agent, access type, proxy and time-outs shared by its HTTP connections.
#pragma once

#include <memory>

#include "platform/base/object.h"
#include "platform/base/types.h"
#include "platform/http/wininet.h"

class CHttpConnection;

namespace plat::http {
struct SessionState;
}

class CInternetSession : public CObject {
  DECLARE_DYNAMIC(CInternetSession)
 public:
  // access: INTERNET_OPEN_TYPE_PRECONFIG (the environment's proxy), _DIRECT or _PROXY with proxy
  // "host:port" (anything else throws CInternetException 12005). The agent (null: the
  // application's name) goes out in code page 932. Bypass lists and flags are not supported
  // (CInternetException 87).
  explicit CInternetSession(LPCSTR agent = nullptr, DWORD_PTR context = 1,
                            DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG, LPCSTR proxyName = nullptr,
                            LPCSTR proxyBypass = nullptr, DWORD flags = 0);
  ~CInternetSession() override;
  CInternetSession(const CInternetSession&) = delete;
  CInternetSession& operator=(const CInternetSession&) = delete;

  // The connect (2), send (5) and receive (6) time-outs in ms, 60000 each by default; requests
  // take them when opened. Another option: FALSE with error 12009.
  BOOL QueryOption(DWORD option, DWORD& value) const;
  BOOL SetOption(DWORD option, DWORD value, DWORD flags = 0);
  BOOL SetOption(DWORD option, int value, DWORD flags = 0) { return SetOption(option, static_cast<DWORD>(value), flags); }
  // INTERNET_OPTION_PROXY_USERNAME (43) and _PASSWORD (44): sent only to the proxy, only after it
  // answered 407.
  BOOL SetOption(DWORD option, LPCSTR value);

  // No traffic: the connection only holds the server, port (0 means 80) and the credentials it
  // offers after that server answers 401. Delete it when done.
  CHttpConnection* GetHttpConnection(LPCSTR server, INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT,
                                     LPCSTR userName = nullptr, LPCSTR password = nullptr);

  // Connections and requests already made keep working; GetHttpConnection no longer does.
  void Close();

  DWORD_PTR GetContext() const noexcept { return m_dwContext; }
  operator HINTERNET() const noexcept;

 private:
  DWORD_PTR m_dwContext;
  std::shared_ptr<plat::http::SessionState> state_;
  bool closed_ = false;
};
