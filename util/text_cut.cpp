/*
 * Steps over n characters from the start and cuts there only if bytes remain. With n of 0 or less,
 * a text that is not empty becomes empty.
 */
#include "util/text_cut.h"

#include "platform/base/crt.h"

BOOL TruncateStringDBCS(CString& text, int n) {
  const char* start = text.GetString();
  const char* end = start + text.GetLength();
  const char* p = start;
  for (int i = 0; i < n; ++i) {
    if (p >= end) return FALSE;
    const char* next = CharNextA(p);
    p = next == p ? p + 1 : next;  // an embedded zero byte counts as a character
  }
  if (p >= end) return FALSE;
  text = text.Left(static_cast<int>(p - start));
  return TRUE;
}
