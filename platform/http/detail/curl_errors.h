// The error number of a failed libcurl transfer.
#pragma once

#include <curl/curl.h>

#include "platform/base/types.h"

namespace plat::http {

// Name look-ups 12007, connect 12029, time-out 12002, empty or bad answers 12152, send failures
// and short bodies 12030, receive failures 12031, bad URLs 12005, others 12004. libcurl's
// "unsupported protocol" is a scheme before a connection exists, but a non-HTTP answer once one
// does (`connected`), which is an invalid response.
DWORD ErrorFromCurl(CURLcode code, bool connected) noexcept;

}  // namespace plat::http
