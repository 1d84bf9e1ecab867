// The program's one top-level window: a fixed-size frame whose client area is the wizard.
#pragma once

#include "platform/framework.h"
#include "wizard/mxoveroviv_wizard.h"

// CFrameWnd deletes the object once its window is destroyed, so it must be created with new and
// not be touched after that.
class CMainFrame : public CFrameWnd {
  DECLARE_DYNAMIC(CMainFrame)

 public:
  CMainFrame();
  ~CMainFrame() override;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;

  CMxOVerovivWizard& GetWizard() { return m_wndWizard; }

 protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  BOOL OnEraseBkgnd(CDC* pDC);
  BOOL OnQueryEndSession();
  void OnSetFocus(CWnd* pOldWnd);

  DECLARE_MESSAGE_MAP()

 private:
  // Held by value, so it lives as long as the frame; its window is made only in OnCreate.
  CMxOVerovivWizard m_wndWizard;
};
