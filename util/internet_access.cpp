/*
 * Keeps one set of access settings and builds sessions from it on demand. Both setters overwrite
 * all the fields, so the latest call decides what OpenSession uses; sessions already opened are
 * not touched.
 */
#include "util/internet_access.h"

void CInternetAccess::SetDirect() {
  m_dwAccessType = INTERNET_OPEN_TYPE_DIRECT;
  m_strProxy.Empty();
  m_strUserName.Empty();
  m_strPassword.Empty();
}

void CInternetAccess::SetProxy(LPCSTR proxy, LPCSTR userName, LPCSTR password) {
  m_dwAccessType = proxy == nullptr ? INTERNET_OPEN_TYPE_PRECONFIG : INTERNET_OPEN_TYPE_PROXY;
  m_strProxy = proxy;
  m_strUserName = userName;
  m_strPassword = password;
}

CInternetSession* CInternetAccess::OpenSession() const {
  CInternetSession* session = new (afx) CInternetSession(
      nullptr, 1, m_dwAccessType, m_strProxy.IsEmpty() ? nullptr : m_strProxy.GetString(), nullptr, 0);
  // Credentials are options of an existing session, so they follow its construction; empty ones
  // are not set.
  if (m_dwAccessType == INTERNET_OPEN_TYPE_PROXY) {
    if (!m_strUserName.IsEmpty()) session->SetOption(INTERNET_OPTION_PROXY_USERNAME, m_strUserName.GetString());
    if (!m_strPassword.IsEmpty()) session->SetOption(INTERNET_OPTION_PROXY_PASSWORD, m_strPassword.GetString());
  }
  return session;
}
