// CWinApp: the application object, its message loop and the framework's profile on the registry.
#pragma once

#include "platform/base/cstring.h"
#include "platform/thread/winthread.h"
#include "platform/ui/message_map.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_calls.h"

class CWnd;

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  using MapRoot = CWinApp;

  explicit CWinApp(LPCSTR lpszAppName = nullptr);
  ~CWinApp() override;

  // The user-interface thread's side.
  CWnd* m_pMainWnd = nullptr;
  MSG m_msgCur{};
  virtual BOOL InitInstance();
  virtual int ExitInstance();  // the WM_QUIT code
  virtual int Run();
  virtual BOOL PumpMessage();  // FALSE on WM_QUIT
  virtual BOOL OnIdle(LONG lCount);
  virtual BOOL IsIdleMessage(MSG* pMsg);
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }

  // Commands: the frames hand what they do not handle to the application.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, struct AFX_CMDHANDLERINFO* pHandlerInfo);
  virtual const AFX_MSGMAP* GetMessageMap() const;

  LPCSTR m_pszAppName = nullptr;  // string 57344 when the constructor gets none, set by main
  HINSTANCE m_hInstance = nullptr;
  LPCSTR m_pszRegistryKey = nullptr;   // malloc'ed
  LPCSTR m_pszProfileName = nullptr;   // malloc'ed
  LPCSTR m_pszExeName = nullptr;

  HICON LoadIcon(UINT nIDResource) const;
  HICON LoadIcon(LPCSTR lpszResourceName) const;
  HICON LoadStandardIcon(LPCSTR lpszIconName) const;
  HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const;

  // The profile on HKEY_CURRENT_USER\Software\<registry key>\<profile name>.
  void SetRegistryKey(LPCSTR lpszRegistryKey);
  void SetRegistryKey(UINT nIDRegistryKey);
  HKEY GetAppRegistryKey();
  HKEY GetSectionKey(LPCSTR lpszSection);
  CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
  UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
  BOOL GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, BYTE** ppData, UINT* pBytes);
  BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
  BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
  BOOL WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE pData, UINT nBytes);

  // The application's name as main sets it (the constructor's name, else string 57344).
  void SetAppNameFromResources();

 protected:
  void OnAppExit();
  static const AFX_MSGMAP* GetThisMessageMap();

 private:
  bool m_bNameGiven = false;
  int m_nQuitCode = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
LPCSTR AfxGetAppName();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
CWinApp* AfxGetThread();

namespace plat::ui {
// PreTranslateMessage of the target window and its ancestors; true when one took the message.
bool PreTranslate(MSG* msg);
void SetPumpedMessage(const MSG& msg);
}  // namespace plat::ui
