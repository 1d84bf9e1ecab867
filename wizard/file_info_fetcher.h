// The file-information fetch of the install page (the answer to the worker's notification 1): asks
// the login server for the file-information URL, downloads it into the application's buffer and
// closes the login connection. Every wait pumps messages and asks after each minute without an
// answer whether to keep waiting.
#pragma once

#include "net/mx_online_socket.h"
#include "wizard/file_info_fetch.h"

class CHTTPMemorySession;
class CIdleMessageLoop;
class CInstallPage;

class CFileInfoFetcher : public IFileInfoFetch {
 public:
  CFileInfoFetcher() = default;
  ~CFileInfoFetcher() override = default;
  CFileInfoFetcher(const CFileInfoFetcher&) = delete;
  CFileInfoFetcher& operator=(const CFileInfoFetcher&) = delete;

  // 0, or the code the worker is answered with.
  int GetFileInformation(CInstallPage& page) override;
  BOOL IsLibraryStarted() override;
  void Close() override;

  // The login server from the profile entry "Server" of section "Login": "host", "host:port", or
  // the defaults.
  static void GetLoginServer(CString& host, WORD& port);
  static LPCSTR GetDefaultLoginHost();
  static WORD GetDefaultLoginPort();

  // Lets the library drain and close the login connection; FALSE when the user stopped waiting,
  // the page's window went or the quit message came.
  BOOL WaitForDisconnect(CInstallPage& page);

 private:
  // The waits of one fetch on the login connection; each gives 0 or the fetch's code.
  int ConnectAndWait(CInstallPage& page, CIdleMessageLoop& loop, HWND window, LPCSTR host, WORD port);
  int RequestAndWait(CInstallPage& page, CIdleMessageLoop& loop, HWND window);
  int DownloadFileInformation(CInstallPage& page, CHTTPMemorySession& session);

  CMxOnlineSocket m_loginSocket;
};
