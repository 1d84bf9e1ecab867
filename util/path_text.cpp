/*
 * Adds or removes the final backslash in place.
 */
#include "util/path_text.h"

void AppendTrailingBackslash(CString& folder) {
  int last = folder.ReverseFind('\\');
  if (last != folder.GetLength() - 1) folder += '\\';
}

void StripTrailingBackslash(CString& folder) {
  int length = folder.GetLength();
  // Without the length test, an empty text would match, as -1 equals -1.
  if (length > 0 && folder.ReverseFind('\\') == length - 1) folder = folder.Left(length - 1);
}
