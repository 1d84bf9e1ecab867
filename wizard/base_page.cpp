/*
 * Supplies neutral defaults for the page protocol, so a derived page overrides only what differs:
 * Back and Next move to the neighbour and Finish answers TRUE.
 */
#include "wizard/base_page.h"

#include "wizard/mxoveroviv_wizard.h"

IMPLEMENT_DYNAMIC(CBasePage, CDialog)

BEGIN_MESSAGE_MAP(CBasePage, CDialog)
END_MESSAGE_MAP()

CBasePage::CBasePage(CWnd* pParent) : CDialog(0u, pParent) {}

CBasePage::~CBasePage() = default;

void CBasePage::OnSetActive() {}
void CBasePage::OnKillActive() {}
LRESULT CBasePage::OnWizardBack() { return 0; }
LRESULT CBasePage::OnWizardNext() { return 0; }
BOOL CBasePage::OnWizardFinish() { return TRUE; }
UINT CBasePage::GetTemplateID() { return 0; }

void CBasePage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = 0;
  subtitle = 0;
}

// The virtual GetTemplateID picks the dialog, so a page must override it: the default 0 names no
// template.
BOOL CBasePage::Create(CWnd* pParent) { return CDialog::Create(GetTemplateID(), pParent); }

CMxOVerovivWizard* CBasePage::GetWizard() {
  // The permanent handle map yields the wizard's own C++ object or null, not a temporary wrapper,
  // so the type check sees the real class.
  CWnd* parent = CWnd::FromHandlePermanent(::GetParent(m_hWnd));
  if (parent == nullptr || !parent->IsKindOf(RUNTIME_CLASS(CMxOVerovivWizard))) return nullptr;
  return static_cast<CMxOVerovivWizard*>(parent);
}

void CBasePage::SetWizardButtons(DWORD flags) {
  if (CMxOVerovivWizard* wizard = GetWizard()) wizard->SetWizardButtons(flags);
}

void CBasePage::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

// A page never ends itself.
void CBasePage::OnOK() {}

// A cancel command inside a page goes to the wizard's own Cancel handling.
void CBasePage::OnCancel() {
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_COMMAND, IDCANCEL, 0);
}
