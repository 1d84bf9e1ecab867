// What the install page asks of the file-information fetch: the answer to the worker's notification
// 1, and the login connection that the fetch owns, which the page closes when its window goes.
#pragma once

#include <memory>

#include "platform/framework.h"

class CInstallPage;

class IFileInfoFetch {
 public:
  virtual ~IFileInfoFetch() = default;
  // Runs on the user-interface thread inside the page's serving pass (its waits pump messages).
  // 0 when the application's file-information buffer holds the file information, else the code
  // the page answers the worker with (detail 0).
  virtual int GetFileInformation(CInstallPage& page) = 0;
  // Whether the connection library is started, and closing the login connection with the library.
  virtual BOOL IsLibraryStarted() = 0;
  virtual void Close() = 0;
};

// The program's fetch; each install page makes its own.
std::unique_ptr<IFileInfoFetch> CreateFileInfoFetch();
