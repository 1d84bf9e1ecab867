/*
 * Turns the three numbers of an install result into a message from the string resources. The kind
 * is tested first: a failed connection has one fixed text, and an error is looked up by its code
 * in a table of ranges, whose row also says which numbers go into the text. The return value tells
 * whether the kind is one of these two, not whether a text was found.
 */
#include "wizard/install_error.h"

#include "install/update_notify.h"

namespace {

// What fills a text's placeholders, in this order.
enum class Fill { None, Code, Detail, CodeAndDetail };

// Codes low..high of kind 1 share one text.
struct ErrorText {
  LONG low;
  LONG high;
  UINT stringId;
  // Must agree with the placeholders of the string, since Format cannot check the arguments it is
  // given.
  Fill fill;
};

constexpr UINT kIdsConnectFailed = 10301;

// Both ends of a range belong to it, and low is the more negative one. The ranges do not overlap,
// so the order of the rows does not affect the result. Code -498 falls in -499..-497 and gives
// string 10507 with code and detail; -495 lies in a gap and has no row.
constexpr ErrorText kErrorTexts[] = {
    {-600, -598, 10500, Fill::CodeAndDetail},
    {-500, -500, 10506, Fill::None},
    {-499, -497, 10507, Fill::CodeAndDetail},
    {-496, -496, 10508, Fill::CodeAndDetail},
    {-494, -494, 10507, Fill::CodeAndDetail},
    {-400, -398, 10500, Fill::CodeAndDetail},
    {-397, -397, 10501, Fill::CodeAndDetail},
    {-396, -396, 10502, Fill::CodeAndDetail},
    {-395, -395, 10501, Fill::CodeAndDetail},
    {-394, -394, 10500, Fill::CodeAndDetail},
    {-393, -393, 10503, Fill::CodeAndDetail},
    {-392, -390, 10500, Fill::CodeAndDetail},
    {-389, -389, 10501, Fill::CodeAndDetail},
    {-388, -388, 10502, Fill::CodeAndDetail},
    {-387, -387, 10501, Fill::CodeAndDetail},
    {-386, -386, 10500, Fill::CodeAndDetail},
    {-385, -385, 10503, Fill::CodeAndDetail},
    {-384, -382, 10500, Fill::CodeAndDetail},
    {-381, -381, 10501, Fill::CodeAndDetail},
    {-380, -380, 10502, Fill::CodeAndDetail},
    {-379, -379, 10501, Fill::CodeAndDetail},
    {-378, -377, 10504, Fill::CodeAndDetail},
    {-376, -375, 10500, Fill::CodeAndDetail},
    {-374, -374, 10501, Fill::CodeAndDetail},
    {-373, -373, 10502, Fill::CodeAndDetail},
    {-372, -372, 10501, Fill::CodeAndDetail},
    {-371, -369, 10503, Fill::CodeAndDetail},
    {-300, -300, 10402, Fill::Detail},
    {-297, -297, 10403, Fill::None},
    {-296, -296, 10404, Fill::Detail},
    {-295, -294, 10405, Fill::CodeAndDetail},
    {-293, -292, 10406, Fill::CodeAndDetail},
    {-291, -290, 10405, Fill::CodeAndDetail},
    {-289, -289, 10406, Fill::CodeAndDetail},
    {-288, -288, 10405, Fill::CodeAndDetail},
    {-287, -287, 10406, Fill::CodeAndDetail},
    {-286, -286, 10407, Fill::None},
    {-285, -285, 10408, Fill::None},
    {-284, -284, 10406, Fill::CodeAndDetail},
    {-200, -200, 10300, Fill::None},
    {-198, -198, 10302, Fill::None},
    {-197, -197, 10303, Fill::None},
    {-196, -196, 10305, Fill::None},
    {-195, -195, 10306, Fill::None},
    {-194, -194, 10202, Fill::Code},
    {-193, -193, 10307, Fill::None},
    {-192, -192, 10308, Fill::None},
    {-191, -191, 10309, Fill::None},
    {-190, -190, 10310, Fill::None},
    {-189, -189, 10202, Fill::Code},
    {-188, -188, 10312, Fill::None},
    {-187, -187, 10311, Fill::None},
    {-186, -184, 10400, Fill::Code},
    {-183, -181, 10401, Fill::Code},
    {-180, -180, 10409, Fill::Code},
    {-100, -93, 10202, Fill::Code},
};

const ErrorText* FindErrorText(LONG code) {
  for (const ErrorText& row : kErrorTexts) {
    if (code >= row.low && code <= row.high) return &row;
  }
  return nullptr;
}

}  // namespace

BOOL FormatInstallError(CString& text, LONG kind, LONG code, LONG detail) {
  if (kind == CHECKER_RESULT_CONNECT_FAILED) {
    // This text shows the detail only; the code is ignored.
    text.Format(kIdsConnectFailed, detail);
    return TRUE;
  }
  // Other kinds, 0 among them, leave the caller's text untouched.
  if (kind != CHECKER_RESULT_ERROR) return FALSE;
  const ErrorText* row = FindErrorText(code);
  // A code without a row still counts as an error, but the text stays as the caller passed it.
  if (row == nullptr) return TRUE;
  switch (row->fill) {
    case Fill::None:
      // Taken as it stands, so a "%" in the text stays.
      text.LoadString(row->stringId);
      break;
    case Fill::Code:
      text.Format(row->stringId, code);
      break;
    case Fill::Detail:
      text.Format(row->stringId, detail);
      break;
    case Fill::CodeAndDetail:
      text.Format(row->stringId, code, detail);
      break;
  }
  return TRUE;
}
