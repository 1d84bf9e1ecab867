// CException::ReportError shows the exception's text in a message box.
#include "platform/base/exceptions.h"
#include "platform/res/resources.h"
#include "platform/ui/msgbox.h"

int CException::ReportError(UINT nType, UINT nMessageID) {
  char text[1024] = {};
  if (GetErrorMessage(text, sizeof text)) return AfxMessageBox(text, nType);
  if (nMessageID != 0) return AfxMessageBox(nMessageID, nType);
  return AfxMessageBox("", nType);
}
