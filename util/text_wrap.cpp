/*
 * Builds the wrapped text one character at a time while tracking the width and height of the open
 * line. A line feed or a character that would pass the limit closes that line into the rectangle,
 * and the last line is closed after the loop.
 */
#include "util/text_wrap.h"

#include <algorithm>

#include "platform/base/crt.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/memory_dc.h"
#include "platform/gdi/text_metric.h"

namespace {

struct Line {
  LONG width = 0;
  LONG height = 0;
};

void EndLine(CRect& rect, const Line& line) {
  rect.right = std::max(rect.right, line.width);
  rect.bottom += line.height;
}

}  // namespace

void MeasureWrappedText(LPCSTR text, CFont* font, CRect& rect, CString& wrapped, int maxWidth) {
  rect.SetRectEmpty();
  wrapped.Empty();
  HDC screen = ::GetDC(nullptr);
  CDC* dc = CDC::FromHandle(screen);
  // Measuring uses the font selected into the DC; the old one is put back before the DC is
  // released.
  CFont* oldFont = dc->SelectObject(font);
  Line line;
  for (const char* p = text; p != nullptr && *p != '\0';) {
    if (*p == '\n') {
      wrapped += '\n';
      EndLine(rect, line);
      line = Line{};
      ++p;
      continue;
    }
    const char* next = CharNextA(p);
    int length = static_cast<int>(next - p);
    SIZE size{};
    GetTextExtentPoint32(screen, p, length, &size);
    // With maxWidth 100, a line at 95 and a character 8 wide, 103 passes the limit, so the
    // character opens a new line of width 8.
    if (maxWidth > 0 && line.width + size.cx > maxWidth) {
      wrapped += '\n';
      wrapped += CString(p, length);
      EndLine(rect, line);
      line = Line{size.cx, size.cy};
    } else {
      wrapped += CString(p, length);
      line.width += size.cx;
      line.height = std::max(line.height, size.cy);
    }
    p = next;
  }
  EndLine(rect, line);
  dc->SelectObject(oldFont);
  ::ReleaseDC(nullptr, screen);
}
