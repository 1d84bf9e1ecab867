// AfxParseURL: splits "scheme://host[:port][/object]" as the download code expects.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"
#include "platform/http/wininet.h"

// http, https and ftp (scheme case ignored) with their default ports; the object is "/" when the
// URL has none, else kept byte for byte. Anything else answers FALSE with the service
// AFX_INET_SERVICE_UNK, server and object empty and port 0.
BOOL AfxParseURL(LPCSTR url, DWORD& serviceType, CString& server, CString& object, INTERNET_PORT& port);
