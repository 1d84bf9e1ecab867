// CInternetSession.
#include "platform/http/session.h"

#include "platform/base/afxnew.h"
#include "platform/base/lasterror.h"
#include "platform/http/connection.h"
#include "platform/http/detail/auth.h"
#include "platform/http/detail/guard.h"
#include "platform/http/detail/proxy_route.h"
#include "platform/http/detail/session_state.h"
#include "platform/ui/winapp.h"

IMPLEMENT_DYNAMIC(CInternetSession, CObject)

using plat::http::Access;

CInternetSession::CInternetSession(LPCSTR agent, DWORD_PTR context, DWORD accessType, LPCSTR proxyName,
                                   LPCSTR proxyBypass, DWORD flags)
    : m_dwContext(context) {
  // An empty bypass text is treated like null, so only a real list is refused.
  if (flags != 0 || (proxyBypass != nullptr && *proxyBypass != '\0')) plat::http::ThrowInternet(context, ERROR_INVALID_PARAMETER);
  // The state is held by shared_ptr because each connection receives it too, and it must outlive a
  // session that is deleted first. It is filled here as a local and stored in state_ only once all
  // arguments are accepted.
  auto state = std::make_shared<plat::http::SessionState>();
  switch (accessType) {
    case INTERNET_OPEN_TYPE_PRECONFIG: state->proxy.access = Access::Preconfig; break;
    case INTERNET_OPEN_TYPE_DIRECT: state->proxy.access = Access::Direct; break;
    case INTERNET_OPEN_TYPE_PROXY:
      // The null test must come first, as IsProxyText is given the text itself.
      if (proxyName == nullptr || !plat::http::IsProxyText(proxyName)) {
        plat::http::ThrowInternet(context, ERROR_INTERNET_INVALID_URL);
      }
      state->proxy.access = Access::Named;
      state->proxy.named = proxyName;
      break;
    default:
      plat::http::ThrowInternet(context, ERROR_INVALID_PARAMETER);
  }
  // Only a null agent falls back to the application's name; an empty one is passed on as it is.
  state->agent = plat::http::WireText(agent != nullptr ? agent : AfxGetAppName());
  state_ = std::move(state);
}

CInternetSession::~CInternetSession() { Close(); }

BOOL CInternetSession::QueryOption(DWORD option, DWORD& value) const {
  // The time-outs live in the state shared with the connections, so they are read and written
  // under its mutex.
  std::lock_guard<std::mutex> lock(state_->mutex);
  const DWORD* slot = state_->timeouts.Slot(option);
  if (slot == nullptr) {
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
  }
  value = *slot;
  return TRUE;
}

BOOL CInternetSession::SetOption(DWORD option, DWORD value, DWORD) {
  // The slot is found and written under one lock, since the pointer leads into the shared state.
  // The third argument is ignored.
  std::lock_guard<std::mutex> lock(state_->mutex);
  DWORD* slot = state_->timeouts.Slot(option);
  if (slot == nullptr) {
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
  }
  *slot = value;
  return TRUE;
}

BOOL CInternetSession::SetOption(DWORD option, LPCSTR value) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Null clears the stored text, as an empty string does.
  std::string text = value != nullptr ? value : "";
  switch (option) {
    // User and password are stored separately, so they can be set in either order and changing one
    // leaves the other alone.
    case INTERNET_OPTION_PROXY_USERNAME: state_->proxyCredentials.user = std::move(text); return TRUE;
    case INTERNET_OPTION_PROXY_PASSWORD: state_->proxyCredentials.password = std::move(text); return TRUE;
    default:
      SetLastError(ERROR_INTERNET_INVALID_OPTION);
      return FALSE;
  }
}

CHttpConnection* CInternetSession::GetHttpConnection(LPCSTR server, INTERNET_PORT port, LPCSTR userName,
                                                     LPCSTR password) {
  // closed_ is the only thing Close changes, and this is the call it stops, with error 12019.
  if (closed_) plat::http::ThrowInternet(m_dwContext, ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  plat::http::Credentials credentials{userName != nullptr ? userName : "", password != nullptr ? password : ""};
  // The connection gets its own reference to the state. Null texts become empty ones and port 0
  // becomes 80; the caller owns the returned object.
  return new (afx) CHttpConnection(state_, m_dwContext, server != nullptr ? server : "",
                                   port == INTERNET_INVALID_PORT_NUMBER ? INTERNET_DEFAULT_HTTP_PORT : port,
                                   std::move(credentials));
}

// state_ is deliberately not released: the option calls still lock it after Close, and calling
// Close again does no harm.
void CInternetSession::Close() { closed_ = true; }

CInternetSession::operator HINTERNET() const noexcept {
  return closed_ ? nullptr : reinterpret_cast<HINTERNET>(const_cast<CInternetSession*>(this));
}
