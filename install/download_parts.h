// What a download job and the manager's single-connection download share when they fetch the
// parts of a file: the name checks, opening and sending a part's request.
#pragma once

#include <memory>

#include "install/check_file.h"
#include "platform/framework.h"
#include "platform/http/http.h"

// The file's name stays below the game folder and every part name below the URL path: not
// absolute, no drive, no ".." component.
BOOL HasSafeNames(const CCheckFile& file);

// Closes (quietly) and deletes a request.
struct PartRequestCloser {
  void operator()(CHttpFile* request) const noexcept;
};
using PartRequestPtr = std::unique_ptr<CHttpFile, PartRequestCloser>;

// Opens a GET request for the object; with `setTimeouts` its receive and send time-outs become the
// part time-out. FALSE with the error number: the internet exception's, else the last error.
BOOL OpenPartRequest(CHttpConnection& connection, LPCSTR object, DWORD flags, BOOL setTimeouts,
                     PartRequestPtr& request, DWORD& error);

// Sends the request, again at once while the send raises an internet exception, six attempts in
// all. FALSE with the last attempt's error number (the last error for another exception).
BOOL SendPartRequest(CHttpFile& request, DWORD& error);
