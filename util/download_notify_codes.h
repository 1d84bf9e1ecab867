// The numbering of the download engine's notifications (wParam of the notification message, the
// value in lParam). CLCInstall and CHTTPBinarySession share it; the install page reads it.
#pragma once

enum DownloadNotifyCode : unsigned {
  DLNOTIFY_COMPLETE = 0,         // final: everything written; the binary session gives its byte count
  DLNOTIFY_TOTAL_SIZE = 1,       // binary session: the announced length
  DLNOTIFY_BYTES = 2,            // progress: bytes (manager: this cycle's; binary session: the total)
  DLNOTIFY_STARTED = 3,          // binary session: the request was answered with success
  DLNOTIFY_STOPPED = 4,          // final: the stop flag was seen
  DLNOTIFY_SESSION_FAILED = 5,   // final: the internet session could not be opened
  DLNOTIFY_CONNECT_FAILED = 6,   // final: no connection, or an HTTP status outside 200 to 299
  DLNOTIFY_FILE_FAILED = 7,      // final: binary session: writing or closing the output file failed
  DLNOTIFY_READ_FAILED = 8,      // final: reading a response failed
  DLNOTIFY_UNUSED = 9,           // final: sent by nobody
  DLNOTIFY_OTHER_FAILED = 10,    // final: any other framework exception
  DLNOTIFY_REQUEST_FAILED = 11,  // final: a request could not be opened or sent
  DLNOTIFY_DECODE_FAILED = 12,   // final: the package decoder failed on a part
  DLNOTIFY_CREATE_FAILED = 13,   // final: no game folder, or a file could not be created
  DLNOTIFY_WRITE_FAILED = 14,    // final: writing, flushing or closing a file failed
  DLNOTIFY_FILE_DONE = 15,       // progress: one file has been written completely
};
