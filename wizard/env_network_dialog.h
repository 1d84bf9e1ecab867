// Dialog 137: the user edits the proxy part of the download settings.
#pragma once

#include "app/binary_download_setting.h"
#include "platform/framework.h"

class CEnvNetworkDialog : public CDialog {
  DECLARE_DYNAMIC(CEnvNetworkDialog)

 public:
  CEnvNetworkDialog(CBinaryDownloadSetting* setting, CWnd* pParent);
  ~CEnvNetworkDialog() override;

  void LoadSettings();
  // Reads the buttons, not the members, so the dialog window must exist.
  void UpdateControls();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnUseProxy() { UpdateControls(); }
  void OnUseIESettings() { UpdateControls(); }
  void OnSetProxy() { UpdateControls(); }
  DECLARE_MESSAGE_MAP()

 private:
  CString m_strHost;
  CString m_strPassword;
  CString m_strUser;
  UINT m_nPort;
  int m_nUseProxy;
  // 0 takes the system proxy, 1 the one typed here.
  int m_nRadio;
  // Borrowed: read in the constructor and written by OnOK, so it must outlive the dialog.
  CBinaryDownloadSetting* m_pSetting;
};
