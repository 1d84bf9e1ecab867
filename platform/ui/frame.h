// CFrameWnd: a top-level frame; commands it does not handle go to the application.
#pragma once

#include "platform/ui/cwnd.h"

struct CCreateContext {};

class CFrameWnd : public CWnd {
  DECLARE_DYNAMIC(CFrameWnd)

 public:
  CFrameWnd();
  ~CFrameWnd() override;

  // Menu, icon and title of that id when present; creation through PreCreateWindow.
  virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  void PostNcDestroy() override;  // deletes the object

  HMENU m_hMenuDefault = nullptr;

 protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  BOOL OnQueryEndSession();
  void OnClose();

  DECLARE_MESSAGE_MAP()
};
