// CInternetFile and CHttpFile.
#include "platform/http/internet_file.h"

#include "platform/base/lasterror.h"
#include "platform/http/detail/guard.h"
#include "platform/http/detail/request.h"

// The whole file is a thin front. The work is done by request_, and Read and SendRequest run it
// inside Guarded with this object's context.
IMPLEMENT_DYNAMIC(CInternetFile, CObject)
IMPLEMENT_DYNAMIC(CHttpFile, CInternetFile)

CInternetFile::CInternetFile(std::unique_ptr<plat::http::Request> request, DWORD_PTR context)
    : m_dwContext(context), request_(std::move(request)) {}

// Deleting the object without calling Close still lets go of the connection.
CInternetFile::~CInternetFile() { request_->Close(); }

UINT CInternetFile::Read(void* buffer, UINT count) {
  // A null buffer is accepted only together with a count of 0.
  if (buffer == nullptr && count > 0) plat::http::ThrowInternet(m_dwContext, ERROR_INVALID_PARAMETER);
  return plat::http::Guarded(m_dwContext, [&] { return static_cast<UINT>(request_->Read(buffer, count)); });
}

void CInternetFile::Close() { request_->Close(); }

void CInternetFile::SetStopFlag(const std::atomic<BOOL>* flag) noexcept { request_->SetStopFlag(flag); }

// Slot yields the address of the stored time-out, or null for an option that is not one. The write
// therefore changes this request alone, not the session it came from. The third argument is
// ignored.
BOOL CInternetFile::SetOption(DWORD option, DWORD value, DWORD) {
  DWORD* slot = request_->timeouts().Slot(option);
  if (slot == nullptr) {
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
  }
  *slot = value;
  return TRUE;
}

BOOL CInternetFile::QueryOption(DWORD option, DWORD& value) const {
  const DWORD* slot = request_->timeouts().Slot(option);
  if (slot == nullptr) {
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
  }
  // Reached only for a known option, so on FALSE the caller's value keeps what it held.
  value = *slot;
  return TRUE;
}

CInternetFile::operator HINTERNET() const noexcept {
  // The handle is just this object's address, handed out for null tests, and it turns null once
  // the request is closed.
  return request_->IsOpen() ? reinterpret_cast<HINTERNET>(const_cast<CInternetFile*>(this)) : nullptr;
}

CHttpFile::CHttpFile(std::unique_ptr<plat::http::Request> request, DWORD_PTR context)
    : CInternetFile(std::move(request), context) {}

CHttpFile::~CHttpFile() = default;

BOOL CHttpFile::SendRequest(LPCSTR headers, DWORD headersLength, LPVOID optional, DWORD optionalLength) {
  // Headers count as given only with a non-null pointer, a non-zero length and a non-empty text,
  // so ("", 0) passes. A body likewise needs both pointer and length.
  bool extraHeaders = headers != nullptr && headersLength != 0 && *headers != '\0';
  if (extraHeaders || (optional != nullptr && optionalLength != 0)) {
    plat::http::ThrowInternet(m_dwContext, ERROR_INVALID_PARAMETER);
  }
  plat::http::Guarded(m_dwContext, [&] { request_->Send(); });
  // FALSE is never returned, because failures leave as exceptions.
  return TRUE;
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& status) const {
  std::optional<DWORD> code = request_->StatusCode();
  if (!code) {
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return FALSE;
  }
  status = *code;
  return TRUE;
}

BOOL CHttpFile::QueryInfo(DWORD infoLevel, DWORD& value, LPDWORD) const {
  std::optional<DWORD> answer;
  switch (infoLevel) {
    // A level matches only with the number flag joined in. HTTP_QUERY_STATUS_CODE alone falls to
    // the default and fails with error 87.
    case HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER: answer = request_->ContentLength(); break;
    case HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER: answer = request_->StatusCode(); break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  if (!answer) {
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return FALSE;
  }
  value = *answer;
  return TRUE;
}
