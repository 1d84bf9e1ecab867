// CHttpConnection: one server of a session; each request opened on it lives on its own, so five
// threads may open and run requests on one connection at once. Connections to the server are kept
// alive between its requests.
#pragma once

#include <memory>
#include <string>

#include "platform/base/cstring.h"
#include "platform/base/object.h"
#include "platform/base/types.h"
#include "platform/http/detail/settings.h"
#include "platform/http/wininet.h"

class CHttpFile;
class CInternetSession;

namespace plat::http {
class ConnectionPool;
struct SessionState;
}

class CHttpConnection : public CObject {
  DECLARE_DYNAMIC(CHttpConnection)
 public:
  enum { HTTP_VERB_POST = 0, HTTP_VERB_GET = 1, HTTP_VERB_HEAD = 2, HTTP_VERB_PUT = 3 };

  ~CHttpConnection() override;
  CHttpConnection(const CHttpConnection&) = delete;
  CHttpConnection& operator=(const CHttpConnection&) = delete;

  // A GET request for the object (null: "/"); no traffic until SendRequest. The request takes
  // the session's time-outs as they are now. Only GET, no referer, no accept types, the default
  // version ("HTTP/1.1") and the flags INTERNET_FLAG_RELOAD, _NO_CACHE_WRITE and
  // _EXISTING_CONNECT are supported (anything else: CInternetException 87). Delete it when done.
  CHttpFile* OpenRequest(LPCSTR verb, LPCSTR objectName, LPCSTR referer = nullptr, DWORD_PTR context = 1,
                         LPCSTR* acceptTypes = nullptr, LPCSTR version = nullptr,
                         DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);
  CHttpFile* OpenRequest(int verb, LPCSTR objectName, LPCSTR referer = nullptr, DWORD_PTR context = 1,
                         LPCSTR* acceptTypes = nullptr, LPCSTR version = nullptr,
                         DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);

  // Requests already open keep working; OpenRequest no longer does. The idle kept-alive
  // connections are closed (all of them, at the latest, when the object and its requests are gone).
  void Close();

  CString GetServerName() const { return CString(server_); }
  DWORD_PTR GetContext() const noexcept { return m_dwContext; }
  operator HINTERNET() const noexcept;

 private:
  friend class CInternetSession;
  CHttpConnection(std::shared_ptr<const plat::http::SessionState> session, DWORD_PTR context, std::string server,
                  INTERNET_PORT port, plat::http::Credentials credentials);

  DWORD_PTR m_dwContext;
  std::shared_ptr<const plat::http::SessionState> session_;
  std::string server_;
  INTERNET_PORT port_;
  plat::http::Credentials credentials_;
  std::shared_ptr<plat::http::ConnectionPool> pool_;
  bool closed_ = false;
};
