// CInternetFile and CHttpFile: one request and the body of its response, read as a stream.
#pragma once

#include <atomic>
#include <memory>

#include "platform/base/exceptions.h"
#include "platform/base/lasterror.h"
#include "platform/base/object.h"
#include "platform/base/types.h"
#include "platform/http/wininet.h"

namespace plat::http {
class Request;
}

class CInternetFile : public CObject {
  DECLARE_DYNAMIC(CInternetFile)
 public:
  ~CInternetFile() override;
  CInternetFile(const CInternetFile&) = delete;
  CInternetFile& operator=(const CInternetFile&) = delete;

  // Up to count body bytes: what has arrived, waiting only while nothing has; 0 is the end. A
  // failure (a body shorter than announced, a cut connection, the receive time-out passing without
  // a byte, the low-speed limit, the stop flag) throws CInternetException* once the bytes before
  // it have been read.
  virtual UINT Read(void* buffer, UINT count);
  // Lets go of the connection; the object is then no longer usable.
  virtual void Close();

  // This request's connect (2), send (5) and receive (6) time-outs in ms.
  BOOL SetOption(DWORD option, DWORD value, DWORD flags = 0);
  BOOL QueryOption(DWORD option, DWORD& value) const;

  // The layer's own addition: a flag of the caller's, set from any thread, that ends the waits of
  // the following SendRequest and Read calls with ERROR_INTERNET_OPERATION_CANCELLED within
  // plat::http::kStopPollMs. The flag must outlive the request; null forgets it.
  void SetStopFlag(const std::atomic<BOOL>* flag) noexcept;

  DWORD_PTR GetContext() const noexcept { return m_dwContext; }
  // Non-null while the request is usable (until Close).
  operator HINTERNET() const noexcept;

 protected:
  CInternetFile(std::unique_ptr<plat::http::Request> request, DWORD_PTR context);

  DWORD_PTR m_dwContext;
  std::unique_ptr<plat::http::Request> request_;
};

class CHttpFile : public CInternetFile {
  DECLARE_DYNAMIC(CHttpFile)
 public:
  ~CHttpFile() override;

  // One exchange (plus a challenge answered once and up to 10 redirects), on a connection kept
  // alive by the connection's earlier requests when there is one; returns TRUE once the final
  // response's head is in. Failures throw CInternetException*; calling
  // again tries again. Extra headers and a body are not supported (CInternetException 87).
  BOOL SendRequest(LPCSTR headers = nullptr, DWORD headersLength = 0, LPVOID optional = nullptr,
                   DWORD optionalLength = 0);

  // The final response's status; FALSE with error 12150 before a response.
  BOOL QueryInfoStatusCode(DWORD& status) const;
  // HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER (0xFFFFFFFF from 2^32 on) and
  // HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER; FALSE with 12150 when the header is missing
  // or not a number, with 87 for another level.
  BOOL QueryInfo(DWORD infoLevel, DWORD& value, LPDWORD index = nullptr) const;

 private:
  friend class CHttpConnection;
  CHttpFile(std::unique_ptr<plat::http::Request> request, DWORD_PTR context);
};
