// What a download job and the manager's single-connection download share when they fetch the
// parts of a file: the name checks, opening and sending a part's request.
#pragma once

#include <atomic>
#include <memory>

#include "install/check_file.h"
#include "install/package_constants.h"
#include "install/xvd_decoder.h"
#include "platform/framework.h"
#include "platform/http/http.h"

// The file's name stays below the game folder (not absolute, no drive, no ".." component) and no
// part name can lead the request to another host or scheme.
BOOL HasSafeNames(const CCheckFile& file);

// Closes (quietly) and deletes a request.
struct PartRequestCloser {
  void operator()(CHttpFile* request) const noexcept;
};
using PartRequestPtr = std::unique_ptr<CHttpFile, PartRequestCloser>;

// Opens a GET request for the object; with `setTimeouts` its receive and send time-outs become the
// part time-out. The stop flag (may be null) ends the request's waits as soon as it is set. FALSE
// with the error number: the internet exception's, else the last error.
BOOL OpenPartRequest(CHttpConnection& connection, LPCSTR object, DWORD flags, BOOL setTimeouts,
                     const std::atomic<BOOL>* stop, PartRequestPtr& request, DWORD& error);

// Sends the request, again at once while the send raises an internet exception, six attempts in
// all; a send ended by the stop flag is not tried again. FALSE with the last attempt's error
// number (the last error for another exception).
BOOL SendPartRequest(CHttpFile& request, DWORD& error);

// Hands a compressed part's body to its decoder, which wants the whole 12-byte container header
// in its first chunk, whereas reads return what has arrived: the first bytes wait here until the
// header is whole.
class CContainerFeed {
 public:
  explicit CContainerFeed(CXvdStreamDecoder& decoder) : m_decoder(decoder) {}
  // The decoder's result: 0, or -1 or -2 as the decoder gives them.
  int Feed(const BYTE* data, UINT count);
  // Whether the header reached the decoder; a body that ends before it is no container.
  BOOL HeaderPassed() const { return m_bPassed; }

 private:
  CXvdStreamDecoder& m_decoder;
  BYTE m_header[kXvdHeaderSize] = {};
  UINT m_nHeld = 0;
  BOOL m_bPassed = FALSE;
};
