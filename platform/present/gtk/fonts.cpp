#include "platform/present/gtk/fonts.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

#include "platform/gdi/objects.h"
#include "platform/gdi/text_metric.h"

namespace plat::gtk {
namespace {

// Proportional Japanese Gothic faces first, as the templates' faces are; the bootstrap installs
// the first (fonts-ipafont-gothic).
const std::vector<std::string> kProportionalGothic = {"IPAPGothic", "IPA Pゴシック", "VL PGothic", "TakaoPGothic",
                                                      "Noto Sans CJK JP", "sans-serif"};
const std::vector<std::string> kFixedGothic = {"IPAGothic", "IPAゴシック", "VL Gothic", "TakaoGothic",
                                               "Noto Sans Mono CJK JP", "monospace"};

struct FaceFamilies {
  std::string_view face;
  const std::vector<std::string>* families;
};

// Template face -> what stands in for it. Faces not named here, and windows without a font,
// get the first entry's.
const FaceFamilies kFaces[] = {
    {"ＭＳ Ｐゴシック", &kProportionalGothic}, {"MS PGothic", &kProportionalGothic},
    {"MS UI Gothic", &kProportionalGothic},   {"MS Shell Dlg", &kProportionalGothic},
    {"ＭＳ ゴシック", &kFixedGothic},          {"MS Gothic", &kFixedGothic},
};

// What a template's 9 points give at 96 dots per inch, and the em of windows without a font.
constexpr double kDialogFontPixels = 12;
const char kAverageSample[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

const std::vector<std::string>& FamiliesOf(std::string_view face) {
  for (const FaceFamilies& f : kFaces)
    if (f.face == face) return *f.families;
  return *kFaces[0].families;
}

std::string PangoFamilies(const std::vector<std::string>& families) {
  std::string list;
  for (const std::string& name : families) list += (list.empty() ? "" : ",") + name;
  return list;
}

// The factor that gives the face the layer's base units: the average width of the letters is
// the base unit across (6 px) and a line is no higher than the base unit down (12 px), as the
// rectangles of a dialog in this face would be on Windows.
double FitToDialogUnits(const std::vector<std::string>& families) {
  static std::map<std::vector<std::string>, double> known;
  if (auto it = known.find(families); it != known.end()) return it->second;
  double scale = 1;
  if (PangoContext* context = gdk_pango_context_get()) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, PangoFamilies(families).c_str());
    pango_font_description_set_absolute_size(description, kDialogFontPixels * PANGO_SCALE);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_text(layout, kAverageSample, -1);
    int width = 0, height = 0;
    pango_layout_get_size(layout, &width, &height);
    const double average = static_cast<double>(width) / PANGO_SCALE / (sizeof kAverageSample - 1);
    const double line = static_cast<double>(height) / PANGO_SCALE;
    if (average > 0) scale = std::min(scale, plat::gdi::kNarrowCharWidth / average);
    if (line > 0) scale = std::min(scale, plat::gdi::kLineHeight / line);
    g_object_unref(layout);
    pango_font_description_free(description);
    g_object_unref(context);
  }
  known[families] = scale;
  return scale;
}

std::string CssString(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

bool IsGenericFamily(const std::string& name) { return name == "sans-serif" || name == "serif" || name == "monospace"; }

}  // namespace

ShownFont FontFor(HFONT font) {
  const LOGFONT* record = font != nullptr ? plat::gdi::FontRecord(font) : nullptr;
  ShownFont shown;
  shown.families = FamiliesOf(record != nullptr ? std::string_view(record->lfFaceName) : std::string_view());
  // A negative height is the em, a positive one the cell; either way in pixels.
  double em = kDialogFontPixels;
  if (record != nullptr && record->lfHeight != 0) em = std::abs(static_cast<double>(record->lfHeight));
  // Tenths of a pixel, rounded down: a text never grows past what was measured.
  shown.pixels = std::floor(em * FitToDialogUnits(shown.families) * 10) / 10;
  shown.bold = record != nullptr && record->lfWeight >= FW_BOLD;
  return shown;
}

std::string FontDeclarations(const ShownFont& font) {
  std::string families;
  for (const std::string& name : font.families)
    families += (families.empty() ? "" : ", ") + (IsGenericFamily(name) ? name : CssString(name));
  char size[32];
  std::snprintf(size, sizeof size, "%.1fpx", font.pixels);
  // Bold only when asked for: a normal weight never hides the bold class of a title.
  return "font-family: " + families + "; font-size: " + size + ";" + (font.bold ? " font-weight: bold;" : "");
}

}  // namespace plat::gtk
