// The wizard's header: icon, bold title and subtitle on a window-coloured band.
#pragma once

#include "wizard/base_page.h"

// Keeps its brush and title font as members, because the controls go on using the handles after
// the handlers that supplied them have returned.
class CFramePane : public CBasePage {
  DECLARE_DYNAMIC(CFramePane)

 public:
  CFramePane();
  ~CFramePane() override;

  UINT GetTemplateID() override;
  void OnSetActive() override;
  void OnKillActive() override;

  void SetTitles(LPCSTR title, LPCSTR subtitle);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnEraseBkgnd(CDC* pDC);
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);

  DECLARE_MESSAGE_MAP()

 private:
  CBrush m_brush;
  // The colour m_brush was made for, or a value no colour has before the first brush.
  COLORREF m_brushColor;
  CFont m_titleFont;
  CStatic m_title;
  CStatic m_subtitle;
};
