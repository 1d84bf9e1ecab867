// The WinINet-like constants of the HTTP classes: services, ports, access types, options, flags,
// query levels and the error numbers a CInternetException carries.
#pragma once

#include "platform/base/types.h"

using INTERNET_PORT = WORD;

#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

// Service types answered by AfxParseURL.
#define AFX_INET_SERVICE_FTP 1u
#define AFX_INET_SERVICE_HTTP 3u
#define AFX_INET_SERVICE_UNK 0x1000u
#define AFX_INET_SERVICE_HTTPS 0x1001u
#define INTERNET_SERVICE_FTP 1u
#define INTERNET_SERVICE_HTTP 3u

// Access types of CInternetSession.
#define INTERNET_OPEN_TYPE_PRECONFIG 0u  // the environment's proxy, as libcurl reads it
#define INTERNET_OPEN_TYPE_DIRECT 1u     // no proxy at all
#define INTERNET_OPEN_TYPE_PROXY 3u      // the named "host:port" proxy

// Options (SetOption / QueryOption). Time-outs are idle times in ms.
#define INTERNET_OPTION_CONNECT_TIMEOUT 2u
#define INTERNET_OPTION_SEND_TIMEOUT 5u
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6u
#define INTERNET_OPTION_PROXY_USERNAME 43u
#define INTERNET_OPTION_PROXY_PASSWORD 44u

// Request flags. There is no cache, so the cache flags are accepted without effect.
#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_EXISTING_CONNECT 0x20000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_DONT_CACHE INTERNET_FLAG_NO_CACHE_WRITE

// Query levels of CHttpFile::QueryInfo.
#define HTTP_QUERY_CONTENT_LENGTH 5u
#define HTTP_QUERY_STATUS_CODE 19u
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u

#define HTTP_STATUS_OK 200u
#define HTTP_STATUS_DENIED 401u
#define HTTP_STATUS_NOT_FOUND 404u
#define HTTP_STATUS_PROXY_AUTH_REQ 407u

// Error numbers (CInternetException::m_dwError, also set as the last error).
#define ERROR_INTERNET_TIMEOUT 12002u
#define ERROR_INTERNET_INTERNAL_ERROR 12004u  // any failure without a number of its own
#define ERROR_INTERNET_INVALID_URL 12005u     // also a proxy text that is not host:port
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006u
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007u  // the server's or the proxy's name
#define ERROR_INTERNET_INVALID_OPTION 12009u
#define ERROR_INTERNET_OPERATION_CANCELLED 12017u  // the request's stop flag was set while it waited
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019u  // closed, or not yet sent
#define ERROR_INTERNET_CANNOT_CONNECT 12029u
#define ERROR_INTERNET_CONNECTION_ABORTED 12030u  // also a body shorter than announced
#define ERROR_INTERNET_CONNECTION_RESET 12031u
#define ERROR_HTTP_HEADER_NOT_FOUND 12150u
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152u  // no answer, or not HTTP
