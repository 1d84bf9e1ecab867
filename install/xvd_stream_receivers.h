// The two receivers of decoded part bytes: one writes into a download job's file, the other into
// the download manager's own output file (its single-connection download).
#pragma once

#include "install/xvd_decoder.h"

class CLCDownloadJob;
class CLCInstall;

// Cookie: the CLCDownloadJob. Data goes to CLCDownloadJob::WriteData, a zlib error becomes the
// job's error 12.
class CXvdStreamReceiverForMT : public IXvdReceiver {
 public:
  int OnData(const BYTE* block, DWORD count, UINT_PTR cookie) override;
  int OnEnd(UINT_PTR cookie) override;
  int OnError(int code, UINT_PTR cookie) override;
};

// Cookie: the CLCInstall. Data goes to CLCInstall::WriteData, a zlib error is notified as 12.
class CXvdStreamReceiver : public IXvdReceiver {
 public:
  int OnData(const BYTE* block, DWORD count, UINT_PTR cookie) override;
  int OnEnd(UINT_PTR cookie) override;
  int OnError(int code, UINT_PTR cookie) override;
};
