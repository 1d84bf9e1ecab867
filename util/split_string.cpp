/*
 * Cuts a text at each separator, scanning left to right and resuming after the match, so matches
 * never overlap: "a,,b" at "," gives "a", "" and "b".
 */
#include "util/split_string.h"

std::vector<CString> SplitString(const CString& text, const CString& separator) {
  std::vector<CString> parts;
  if (separator.IsEmpty()) {
    parts.push_back(text);
    return parts;
  }
  int position = 0;
  for (int found = text.Find(separator, position); found >= 0; found = text.Find(separator, position)) {
    parts.push_back(text.Mid(position, found - position));
    position = found + separator.GetLength();
  }
  parts.push_back(text.Mid(position));
  return parts;
}
