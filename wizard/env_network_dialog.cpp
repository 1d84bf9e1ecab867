/*
 * Moves the proxy settings between the shared settings object and the dialog. The constructor
 * loads them into members, OnInitDialog puts these into the controls and greys out what does not
 * apply, and a click on the check box or a radio button repeats the greying. Only OnOK writes
 * back, so Cancel leaves the settings as they were.
 */
#include "wizard/env_network_dialog.h"

#include "wizard/page_ids.h"

IMPLEMENT_DYNAMIC(CEnvNetworkDialog, CDialog)

BEGIN_MESSAGE_MAP(CEnvNetworkDialog, CDialog)
  ON_BN_CLICKED(IDC_USE_PROXY, OnUseProxy)
  ON_BN_CLICKED(IDC_USE_IE_SETTINGS, OnUseIESettings)
  ON_BN_CLICKED(IDC_SET_PROXY, OnSetProxy)
END_MESSAGE_MAP()

namespace {
constexpr UINT kMaxPort = 65535;
}

CEnvNetworkDialog::CEnvNetworkDialog(CBinaryDownloadSetting* setting, CWnd* pParent)
    : CDialog(IDD_ENV_NETWORK, pParent), m_nPort(0), m_nUseProxy(0), m_nRadio(0),
      m_pSetting(setting) {
  LoadSettings();
}

CEnvNetworkDialog::~CEnvNetworkDialog() = default;

void CEnvNetworkDialog::LoadSettings() {
  m_nUseProxy = m_pSetting->IsProxyUsed() ? 1 : 0;
  // With no proxy in use the radio index stays 0, so the system's settings are preselected.
  if (m_nUseProxy) m_nRadio = m_pSetting->IsSystemProxy() ? 0 : 1;
  m_pSetting->GetProxyServer(m_strHost, m_nPort);
  m_strUser = m_pSetting->GetProxyUser();
  m_strPassword = m_pSetting->GetProxyPassword();
}

void CEnvNetworkDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PROXY_HOST, m_strHost);
  DDX_Text(pDX, IDC_PROXY_PASSWORD, m_strPassword);
  DDX_Text(pDX, IDC_PROXY_USER, m_strUser);
  DDX_Text(pDX, IDC_PROXY_PORT, m_nPort);
  DDV_MinMaxUInt(pDX, m_nPort, 0, kMaxPort);
  DDX_Check(pDX, IDC_USE_PROXY, m_nUseProxy);
  DDX_Radio(pDX, IDC_USE_IE_SETTINGS, m_nRadio);
}

BOOL CEnvNetworkDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Must follow the base call: it reads the check states that the data exchange there has just
  // set.
  UpdateControls();
  return TRUE;
}

void CEnvNetworkDialog::UpdateControls() {
  const bool useProxy = IsDlgButtonChecked(IDC_USE_PROXY) == BST_CHECKED;
  const bool ownProxy = useProxy && IsDlgButtonChecked(IDC_SET_PROXY) == BST_CHECKED;
  for (int id : {IDC_USE_IE_SETTINGS, IDC_SET_PROXY}) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(useProxy);
  }
  for (int id : {IDC_PROXY_HOST, IDC_PROXY_PORT, IDC_PROXY_USER, IDC_PROXY_PASSWORD}) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(ownProxy);
  }
}

void CEnvNetworkDialog::OnOK() {
  // A failed exchange, such as port 70000 against the limit 65535, keeps the dialog open and the
  // settings untouched.
  if (!UpdateData(TRUE)) return;
  m_pSetting->SetProxy(m_nUseProxy, m_nRadio == 0, m_strHost, m_nPort, m_strUser, m_strPassword);
  EndDialog(IDOK);
}
