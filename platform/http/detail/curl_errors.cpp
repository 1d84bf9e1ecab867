// libcurl codes to error numbers.
#include "platform/http/detail/curl_errors.h"

#include "platform/http/wininet.h"

namespace plat::http {

// Exchange::CollectDone asks for this only when no error is recorded yet, so the time-outs and
// cancellations that Drive detects itself keep their own numbers.
DWORD ErrorFromCurl(CURLcode code, bool connected) noexcept {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return connected ? ERROR_HTTP_INVALID_SERVER_RESPONSE : ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    // CURLE_OK would land here too, so the caller has to rule out success first, as CollectDone
    // does.
    default: return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

}  // namespace plat::http
