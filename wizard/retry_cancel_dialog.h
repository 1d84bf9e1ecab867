// Dialog 138: asks whether to repeat a failed download run, and answers Retry by itself once a
// minute has passed without an answer.
#pragma once

#include "platform/framework.h"
#include "util/stopwatch.h"

class CRetryCancelDialog : public CDialog {
  DECLARE_DYNAMIC(CRetryCancelDialog)

 public:
  CRetryCancelDialog(LPCSTR message, CWnd* pParent = nullptr);
  ~CRetryCancelDialog() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Enter means Retry.
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(UINT_PTR nIDEvent);
  void OnRetry();
  DECLARE_MESSAGE_MAP()

 private:
  CString m_strMessage;
  CStopwatch m_stopwatch;
};
