/*
 * Paints a header band and shows the two texts that SetTitles puts on it. OnEraseBkgnd fills the
 * band with the window colour above an etched line, and OnCtlColor gives the static controls the
 * same colour, so that the texts blend into the band.
 */
#include "wizard/frame_pane.h"

#include "wizard/wizard_ids.h"

IMPLEMENT_DYNAMIC(CFramePane, CBasePage)

BEGIN_MESSAGE_MAP(CFramePane, CBasePage)
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {
// No system colour has its top byte set, so the first OnCtlColor for a static control finds a
// mismatch and creates the brush.
constexpr COLORREF kNoBrush = 0xFFFFFFFF;
constexpr int kEtchHeight = 2;
}  // namespace

CFramePane::CFramePane() : m_brushColor(kNoBrush) {}

CFramePane::~CFramePane() = default;

UINT CFramePane::GetTemplateID() { return IDD_FRAME_PANE; }
void CFramePane::OnSetActive() {}
void CFramePane::OnKillActive() {}

void CFramePane::SetTitles(LPCSTR title, LPCSTR subtitle) {
  SetDlgItemText(IDC_PANE_TITLE, title);
  SetDlgItemText(IDC_PANE_SUBTITLE, subtitle);
}

void CFramePane::DoDataExchange(CDataExchange* pDX) {
  CBasePage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PANE_TITLE, m_title);
  DDX_Control(pDX, IDC_PANE_SUBTITLE, m_subtitle);
}

BOOL CFramePane::OnInitDialog() {
  CBasePage::OnInitDialog();
  CFont* font = m_title.GetFont();
  if (font == nullptr) return TRUE;
  LOGFONT logFont{};
  font->GetLogFont(&logFont);
  logFont.lfWeight = FW_BOLD;
  if (!m_titleFont.CreateFontIndirect(&logFont)) return TRUE;
  // The control uses the font without owning it, so the font has to be a member.
  m_title.SetFont(&m_titleFont, TRUE);
  return TRUE;
}

BOOL CFramePane::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  pDC->Draw3dRect(client.left, client.bottom - kEtchHeight, client.Width(), kEtchHeight,
                  GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
  client.bottom -= kEtchHeight;
  pDC->FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
  return TRUE;
}

HBRUSH CFramePane::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  if (nCtlColor != CTLCOLOR_STATIC) return CBasePage::OnCtlColor(pDC, pWnd, nCtlColor);
  pDC->SetBkMode(TRANSPARENT);
  COLORREF window = GetSysColor(COLOR_WINDOW);
  // The brush is kept between calls and rebuilt only after the system's window colour has changed.
  if (window != m_brushColor) {
    m_brushColor = window;
    if (m_brush.GetSafeHandle() != nullptr) m_brush.DeleteObject();
    m_brush.CreateSolidBrush(window);
  }
  return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}
