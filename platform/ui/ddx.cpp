/*
 * Moves values between dialog fields and members, in the direction held by a CDataExchange, and
 * checks them when saving. Each DDX_ function first prepares its control, which records it as the
 * last one used; the DDV_ checks look at the member alone and rely on that record. A bad value
 * shows a message, returns the focus to the recorded control and throws, which ends the whole
 * exchange. Members saved before the failure keep their new values. A DDV_ call therefore belongs
 * right after the DDX_ call of its field.
 */
#include "platform/ui/ddx.h"

#include <cstdio>

#include "platform/base/exceptions.h"
#include "platform/res/framework_strings.h"
#include "platform/res/resources.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/winapp.h"
#include "platform/ui/window_model.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void ShowFieldError(UINT stringId, const char* text) {
  plat::ui::ShowMessageBox(nullptr, text, AfxGetAppName(), MB_OK | MB_ICONEXCLAMATION, stringId);
}

}  // namespace

// Writes *value on success alone, so a caller keeps its old number when the text is refused.
// Signed " -12 " gives -12; "12a", "" and "- 5" fail, and so does "-5" when unsigned.
bool ParseDialogNumber(const char* text, bool isSigned, long long* value) {
  const char* p = text == nullptr ? "" : text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (isSigned && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  unsigned long long n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + static_cast<unsigned>(*p - '0');
    // Checking after each digit keeps the sum from wrapping: n is at most 4294967295 before a
    // step, so n * 10 + 9 fits easily in 64 bits however long the text is.
    if (n > 0xFFFFFFFFull) return false;
  }
  while (IsBlank(*p)) ++p;
  if (*p != '\0') return false;
  if (isSigned) {
    // The negative range reaches one further than the positive: "-2147483648" is accepted and
    // "2147483648" is refused.
    if (negative ? n > 2147483648ull : n > 2147483647ull) return false;
    *value = negative ? -static_cast<long long>(n) : static_cast<long long>(n);
  } else {
    *value = static_cast<long long>(n);
  }
  return true;
}

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
  m_hLastControl = h;
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) { return PrepareCtrl(nIDC); }

void CDataExchange::Fail() {
  // The focus moves when saving alone; the exception is thrown in both directions.
  if (m_bSaveAndValidate && m_hLastControl != nullptr) ::SetFocus(m_hLastControl);
  AfxThrowUserException();
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // A bound control is left as it is, so the exchange can run again for every load and save.
  if (rControl.m_hWnd != nullptr) return;
  HWND h = pDX->PrepareCtrl(nIDC);
  // A missing control is fatal here, while the value exchanges below skip one and leave the member
  // unchanged.
  if (h == nullptr || !rControl.SubclassWindow(h)) plat::ui::Fatal("DDX_Control: no control " + std::to_string(nIDC));
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (h == nullptr) return;
  if (pDX->m_bSaveAndValidate) {
    pDX->m_pDlgWnd->GetDlgItemText(nIDC, value);
  } else {
    ::SetWindowTextA(h, value);
  }
}

namespace {

// Shared by the int and UINT forms, with a 64-bit value wide enough for both ranges. Fail throws,
// so after a parse error the caller's assignment to the member is never reached.
void TextNumber(CDataExchange* pDX, int nIDC, bool isSigned, long long* value) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (h == nullptr) return;
  if (pDX->m_bSaveAndValidate) {
    CString text;
    pDX->m_pDlgWnd->GetDlgItemText(nIDC, text);
    if (!ParseDialogNumber(text, isSigned, value)) {
      ShowFieldError(plat::res::kIdsParseUnsigned, plat::res::FindString(plat::res::kIdsParseUnsigned));
      pDX->Fail();
    }
  } else {
    char text[32];
    if (isSigned) std::snprintf(text, sizeof text, "%lld", *value);
    else std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(*value));
    ::SetWindowTextA(h, text);
  }
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
  long long v = value;
  TextNumber(pDX, nIDC, true, &v);
  value = static_cast<int>(v);
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
  long long v = value;
  TextNumber(pDX, nIDC, false, &v);
  value = static_cast<UINT>(v);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (h == nullptr) return;
  if (pDX->m_bSaveAndValidate) value = static_cast<int>(::SendMessageA(h, BM_GETCHECK, 0, 0));
  else ::SendMessageA(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// Maps a group of radio buttons to the index of the checked one. nIDC names the first button; the
// walk follows the parent's child order from there to the next child with WS_GROUP. With three
// buttons and the third checked, saving gives 2; with none checked it gives -1.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
  HWND first = pDX->PrepareCtrl(nIDC);
  plat::ui::Window* w = plat::ui::Peek(first);
  if (w == nullptr) return;
  plat::ui::Window* parent = plat::ui::Peek(w->parent);
  if (parent == nullptr) return;
  if (pDX->m_bSaveAndValidate) value = -1;
  int index = 0;
  bool started = false;
  for (HWND child : parent->children) {
    plat::ui::Window* c = plat::ui::Peek(child);
    if (c == nullptr) continue;
    if (!started) {
      // The first button is recognised by its handle, so its own WS_GROUP style does not end the
      // group.
      if (child != first) continue;
      started = true;
    } else if ((c->style & WS_GROUP) != 0) {
      break;
    }
    // Other controls inside the group are passed over without using up an index.
    if (c->builtin != plat::ui::Builtin::Button) continue;
    DWORD type = c->style & 0xF;
    if (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON) continue;
    if (pDX->m_bSaveAndValidate) {
      // The test for -1 lets the first checked button win if several are checked.
      if (c->checked == BST_CHECKED && value == -1) value = index;
    } else {
      // An index outside the group, such as -1, clears every button.
      c->checked = index == value ? BST_CHECKED : BST_UNCHECKED;
    }
    ++index;
  }
}

namespace {
void RangeFailure(CDataExchange* pDX, const char* lo, const char* hi) {
  CString text;
  AfxFormatString2(text, plat::res::kIdsParseIntRange, lo, hi);
  ShowFieldError(plat::res::kIdsParseIntRange, text);
  pDX->Fail();
}
}  // namespace

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
  // Loading is not checked, so a member that starts out of range can still be displayed. Both
  // limits are allowed values.
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  char lo[16], hi[16];
  std::snprintf(lo, sizeof lo, "%u", minVal);
  std::snprintf(hi, sizeof hi, "%u", maxVal);
  RangeFailure(pDX, lo, hi);
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  char lo[16], hi[16];
  std::snprintf(lo, sizeof lo, "%d", minVal);
  std::snprintf(hi, sizeof hi, "%d", maxVal);
  RangeFailure(pDX, lo, hi);
}
