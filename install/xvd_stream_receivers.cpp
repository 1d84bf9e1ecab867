// The receivers of decoded part bytes. The end of the stream is noted so that a part whose body
// stops inside its stream is not taken as complete.
#include "install/xvd_stream_receivers.h"

#include "install/download_job.h"
#include "install/lc_install.h"
#include "util/download_notify_codes.h"

int CXvdStreamReceiverForMT::OnData(const BYTE* block, DWORD count, UINT_PTR cookie) {
  reinterpret_cast<CLCDownloadJob*>(cookie)->WriteData(block, count);
  return 0;
}

int CXvdStreamReceiverForMT::OnEnd(UINT_PTR cookie) {
  reinterpret_cast<CLCDownloadJob*>(cookie)->NoteStreamEnd();
  return 0;
}

int CXvdStreamReceiverForMT::OnError(int code, UINT_PTR cookie) {
  reinterpret_cast<CLCDownloadJob*>(cookie)->SetError(DLNOTIFY_DECODE_FAILED, code);
  return 0;
}

int CXvdStreamReceiver::OnData(const BYTE* block, DWORD count, UINT_PTR cookie) {
  reinterpret_cast<CLCInstall*>(cookie)->WriteData(block, count);
  return 0;
}

int CXvdStreamReceiver::OnEnd(UINT_PTR cookie) {
  reinterpret_cast<CLCInstall*>(cookie)->NoteStreamEnd();
  return 0;
}

int CXvdStreamReceiver::OnError(int code, UINT_PTR cookie) {
  reinterpret_cast<CLCInstall*>(cookie)->Notify(DLNOTIFY_DECODE_FAILED, code);
  return 0;
}
