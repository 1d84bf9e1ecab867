// Dialog data exchange and validation: fields to members and back, with the framework's messages.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CWnd;

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;

  HWND PrepareCtrl(int nIDC);
  HWND PrepareEditCtrl(int nIDC);
  // Gives the focus to the last prepared field and throws CUserException.
  [[noreturn]] void Fail();

 private:
  HWND m_hLastControl = nullptr;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);

// Optional blanks, an optional sign when signed, one or more digits, optional blanks; the value
// must fit 32 bits (unsigned: at most 4294967295).
bool ParseDialogNumber(const char* text, bool isSigned, long long* value);
