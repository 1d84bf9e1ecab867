// CHttpConnection.
#include "platform/http/connection.h"

#include <cstring>

#include "platform/base/afxnew.h"
#include "platform/base/lasterror.h"
#include "platform/http/detail/connection_pool.h"
#include "platform/http/detail/guard.h"
#include "platform/http/detail/request.h"
#include "platform/http/detail/session_state.h"
#include "platform/http/internet_file.h"

IMPLEMENT_DYNAMIC(CHttpConnection, CObject)

namespace {

constexpr DWORD kAcceptedFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_EXISTING_CONNECT;

bool IsEmptyText(LPCSTR text) { return text == nullptr || *text == '\0'; }

}  // namespace

// The pool is created with the connection and held by shared pointer, because each request's
// settings take a share in it.
CHttpConnection::CHttpConnection(std::shared_ptr<const plat::http::SessionState> session, DWORD_PTR context,
                                 std::string server, INTERNET_PORT port, plat::http::Credentials credentials)
    : m_dwContext(context),
      session_(std::move(session)),
      server_(std::move(server)),
      port_(port),
      credentials_(std::move(credentials)),
      pool_(std::make_shared<plat::http::ConnectionPool>()) {}

CHttpConnection::~CHttpConnection() = default;

CHttpFile* CHttpConnection::OpenRequest(LPCSTR verb, LPCSTR objectName, LPCSTR referer, DWORD_PTR context,
                                        LPCSTR* acceptTypes, LPCSTR version, DWORD flags) {
  if (closed_) plat::http::ThrowInternet(context, ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  // The verb and version comparisons are exact, so "get" is refused, as is an empty verb; an empty
  // referer or an accept list holding only its terminator counts as absent. Masking with the
  // complement of kAcceptedFlags leaves a nonzero value as soon as one other flag is set.
  bool supported = (verb == nullptr || std::strcmp(verb, "GET") == 0) && IsEmptyText(referer) &&
                   (acceptTypes == nullptr || *acceptTypes == nullptr) &&
                   (version == nullptr || std::strcmp(version, "HTTP/1.1") == 0) && (flags & ~kAcceptedFlags) == 0;
  if (!supported) plat::http::ThrowInternet(context, ERROR_INVALID_PARAMETER);

  plat::http::RequestSettings settings;
  {
    // The session's values are copied together under its mutex, so the request gets one consistent
    // set and a later change to the session does not reach it.
    std::lock_guard<std::mutex> lock(session_->mutex);
    settings.agent = session_->agent;
    settings.proxy = session_->proxy;
    settings.proxyCredentials = session_->proxyCredentials;
    settings.timeouts = session_->timeouts;
  }
  settings.context = context;
  settings.server = server_;
  settings.port = port_;
  settings.serverCredentials = credentials_;
  // Sharing the pool lets a request finish and give its handle back even after this connection
  // object has been deleted.
  settings.pool = pool_;
  // Only null becomes "/"; an empty name is passed on as it is.
  settings.object = objectName != nullptr ? objectName : "/";
  return plat::http::Guarded(context, [&] {
    return new (afx) CHttpFile(std::make_unique<plat::http::Request>(std::move(settings)), context);
  });
}

CHttpFile* CHttpConnection::OpenRequest(int verb, LPCSTR objectName, LPCSTR referer, DWORD_PTR context,
                                        LPCSTR* acceptTypes, LPCSTR version, DWORD flags) {
  // This check runs before the closed check in the other overload, so a POST on a closed
  // connection reports the invalid parameter, not the handle state.
  if (verb != HTTP_VERB_GET) plat::http::ThrowInternet(context, ERROR_INVALID_PARAMETER);
  return OpenRequest("GET", objectName, referer, context, acceptTypes, version, flags);
}

void CHttpConnection::Close() {
  closed_ = true;
  // Closing the pool also makes it refuse handles that running requests give back later.
  pool_->Close();
}

CHttpConnection::operator HINTERNET() const noexcept {
  // The handle is this object's own address, so it is valid only while the object lives.
  return closed_ ? nullptr : reinterpret_cast<HINTERNET>(const_cast<CHttpConnection*>(this));
}
