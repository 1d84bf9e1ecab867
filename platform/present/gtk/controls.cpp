/*
 * Turns controls of the window model into GTK widgets and their signals into queued actions.
 * MakeControl builds the widget, connects its handlers and tags it with the window's handle;
 * UpdateControl then puts texts and states on it after each change, so it needs a node whose
 * widget is already made. The input handlers read the handle back from the tag and queue an action
 * with the presenter instead of calling the model. They drop signals while the presenter is
 * applying, otherwise a state set from the model would come back as the person's input.
 */
#include "platform/present/gtk/controls.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/fs/path.h"
#include "platform/gdi/colors.h"
#include "platform/present/gtk/fonts.h"
#include "platform/present/gtk/painting.h"
#include "platform/res/resources.h"
#include "platform/ui/browser.h"
#include "platform/ui/constants.h"
#include "platform/ui/controls_impl.h"
#include "platform/ui/window_calls.h"

namespace plat::gtk {
namespace {

// Names of the data hung on a widget. Colour, height and font have separate keys for their style
// sheets, so replacing one leaves the others in place.
constexpr const char* kHwndKey = "starter-hwnd";
constexpr const char* kColorKey = "starter-text-color";
constexpr const char* kHeightKey = "starter-bar-height";
constexpr const char* kHeightValueKey = "starter-bar-height-px";

// The first holds the style provider, the second the text it was built from, which SetControlFont
// compares before it builds another.
constexpr const char* kFontKey = "starter-font";
constexpr const char* kFontCssKey = "starter-font-css";

// The windows' own font comes before these rules (InstallStyle).
constexpr const char* kStyle = R"css(
.starter-window button { padding: 0 4px; min-height: 0; min-width: 0; }
.starter-window checkbutton, .starter-window radiobutton { padding: 0; min-height: 0; }
.starter-window check, .starter-window radio { min-width: 13px; min-height: 13px; margin: 0 3px 0 0; }
.starter-window entry { min-height: 0; padding-top: 0; padding-bottom: 0; }
.starter-window progressbar trough, .starter-window progressbar progress { min-height: 0; }
.starter-bold, .starter-bold label { font-weight: bold; }
.starter-sunken { border: 1px solid #a0a0a0; }
)css";

GtkPresenter* PresenterOf(gpointer data) { return static_cast<GtkPresenter*>(data); }

// GTK emits "clicked" for a toggle set by code as well, so without the Applying check SetChecked
// would queue a click of its own.
void OnClicked(GtkButton* button, gpointer data) {
  GtkPresenter* p = PresenterOf(data);
  if (p->Applying()) return;
  p->Queue({GtkPresenter::Action::What::Click, HwndOf(GTK_WIDGET(button)), {}, {}});
}

// Queues the whole text of the entry, not the single keystroke; several changes before the queue
// runs simply give several actions, the last with the final text.
void OnEntryChanged(GtkEditable* editable, gpointer data) {
  GtkPresenter* p = PresenterOf(data);
  if (p->Applying()) return;
  p->Queue({GtkPresenter::Action::What::Type, HwndOf(GTK_WIDGET(editable)), gtk_entry_get_text(GTK_ENTRY(editable)), {}});
}

// Digits-only edits take no other character from the person (the model refuses them too).
void OnInsertDigits(GtkEditable* editable, gchar* text, gint length, gint*, gpointer data) {
  // Text set from the model passes unchecked, since SetEditText also arrives here through the
  // entry's insertion.
  if (PresenterOf(data)->Applying()) return;
  // A negative length means that the text ends at its null character.
  std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
  for (std::size_t i = 0; i < n; ++i) {
    // One wrong byte refuses the whole insertion: pasting "12a" adds nothing, not "12". Bytes of
    // multi-byte UTF-8 characters lie outside '0' to '9' too, so full-width digits are refused as
    // well.
    if (text[i] < '0' || text[i] > '9') {
      gtk_widget_error_bell(GTK_WIDGET(editable));
      // Stopping the emission here keeps the entry's default handler, which does the inserting,
      // from running.
      g_signal_stop_emission_by_name(editable, "insert-text");
      return;
    }
  }
}

void OnFolderChosen(GtkFileChooserButton* chooser, gpointer data) {
  GtkPresenter* p = PresenterOf(data);
  if (p->Applying()) return;
  // The chooser returns a newly allocated host path, or null when it has none to give; after the
  // null check it is freed below, once its Windows form has been queued.
  gchar* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  if (folder == nullptr) return;
  p->Queue({GtkPresenter::Action::What::Browse, HwndOf(GTK_WIDGET(chooser)), plat::WindowsPath(folder), {}});
  g_free(folder);
}

// Looks the node up at each draw, so an image that UpdateControl has replaced is never reached
// through an old pointer.
gboolean OnDrawIcon(GtkWidget* widget, cairo_t* cr, gpointer data) {
  GtkPresenter::Node* node = PresenterOf(data)->NodeOf(HwndOf(widget));
  if (node == nullptr) return FALSE;
  int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
  // The image wins over the symbol; with neither, the area stays empty.
  if (node->image != nullptr) {
    DrawImage(cr, node->image, width, height);
  } else if (node->boxSymbol != 0) {
    DrawBoxSymbol(cr, node->boxSymbol, width, height);
  }
  return FALSE;
}

// The system's icons a static may show (the retry dialog's warning): drawn as the symbols of
// message boxes, since they have no image among the resources.
UINT StockSymbol(HICON icon) {
  // Maps a stock icon's name to the message box flag whose symbol DrawBoxSymbol draws in its
  // place.
  static const struct {
    LPCSTR name;
    UINT symbol;
  } kStock[] = {{IDI_HAND, MB_ICONSTOP},
                {IDI_QUESTION, MB_ICONQUESTION},
                {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                {IDI_ASTERISK, MB_ICONINFORMATION}};
  if (icon == nullptr) return 0;
  // Icons are matched by handle with what LoadIconA gives for each name. Any other icon falls
  // through to 0, which OnDrawIcon takes as no symbol.
  for (const auto& stock : kStock)
    if (icon == ::LoadIconA(nullptr, stock.name)) return stock.symbol;
  return 0;
}

// The id alone does not decide it, as a control of another window may carry the same number: the
// parent must be the folder browser too. MakeControl relies on this check when it reads the
// parent's text.
bool IsBrowserField(const ui::Window& w) {
  ui::Window* parent = ui::Peek(w.parent);
  return w.id == ui::kBrowserSelectionId && parent != nullptr && parent->builtin == ui::Builtin::Browser;
}

// Starts as a left-aligned, wrapping text at the top; UpdateLabel sets these again from the style.
// The wrap mode breaks inside a word when the word alone is wider than the line.
GtkWidget* MakeLabel() {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_yalign(GTK_LABEL(label), 0);
  return label;
}

void UpdateLabel(GtkWidget* label, const WindowView& v, const ui::Window& w) {
  // The low bits of the style are one number, not separate flags, so the type is masked out and
  // compared as a whole.
  DWORD type = w.style & SS_TYPEMASK;
  float x = type == SS_CENTER ? 0.5f : type == SS_RIGHT ? 1.0f : 0.0f;
  // The alignment places the block of text in the widget, the justification places the lines
  // within the block. A wrapped text needs both to look centred or right-aligned.
  gtk_label_set_xalign(GTK_LABEL(label), x);
  gtk_label_set_justify(GTK_LABEL(label), type == SS_CENTER  ? GTK_JUSTIFY_CENTER
                                          : type == SS_RIGHT ? GTK_JUSTIFY_RIGHT
                                                             : GTK_JUSTIFY_LEFT);
  gtk_label_set_yalign(GTK_LABEL(label), (w.style & SS_CENTERIMAGE) != 0 ? 0.5f : 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(label), type != SS_LEFTNOWORDWRAP);
  // With SS_NOPREFIX an ampersand is an ordinary character, so the text goes in unconverted;
  // otherwise it marks a mnemonic.
  if ((w.style & SS_NOPREFIX) != 0) {
    if (std::strcmp(gtk_label_get_text(GTK_LABEL(label)), v.text.c_str()) != 0) gtk_label_set_text(GTK_LABEL(label), v.text.c_str());
  } else {
    gtk_label_set_text_with_mnemonic(GTK_LABEL(label), MnemonicText(v.text).c_str());
  }
  SetStyleClass(label, "starter-sunken", (w.style & SS_SUNKEN) != 0);
}

void UpdateButtonLabel(GtkWidget* button, const std::string& text) {
  std::string label = MnemonicText(text);
  // The comparison is between converted texts, since the button gives back the label with its
  // underscores.
  const gchar* old = gtk_button_get_label(GTK_BUTTON(button));
  if (old == nullptr || label != old) gtk_button_set_label(GTK_BUTTON(button), label.c_str());
  // Changing the label or the underline setting can make GTK build a new child label, so the child
  // is fetched and ellipsized after both.
  gtk_button_set_use_underline(GTK_BUTTON(button), TRUE);
  // A text too long for the rectangle is cut, never widens the control beyond it.
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(button)); child != nullptr && GTK_IS_LABEL(child))
    gtk_label_set_ellipsize(GTK_LABEL(child), PANGO_ELLIPSIZE_END);
}

// Asks for the length first and leaves room for the terminating null: "abc" gives 3, a buffer of
// 4, and a result cut back to the 3 characters copied. A negative count would give an empty text.
std::string ModelText(const ui::Window& w) {
  int n = ::GetWindowTextLengthA(w.hwnd);
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  n = ::GetWindowTextA(w.hwnd, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(std::max(n, 0)));
  return text;
}

// A per-widget style sheet under the key, replacing the one before.
void SetOwnStyle(GtkWidget* widget, const char* key, const std::string& css) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  // The old provider leaves the style context before the widget's data lets go of it; clearing the
  // data releases the reference kept there.
  if (auto* old = static_cast<GtkStyleProvider*>(g_object_get_data(G_OBJECT(widget), key))) {
    gtk_style_context_remove_provider(context, old);
    g_object_set_data(G_OBJECT(widget), key, nullptr);
  }
  // An empty sheet just takes the old one away, which is how SetTextColor returns to the theme's
  // colour.
  if (css.empty()) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  // One step above the priority of InstallStyle's sheet, so the widget's own rules win over the
  // shared ones.
  gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  // The widget's data takes over the reference from gtk_css_provider_new. It is released when the
  // key is set again or the widget is finalized, so there is no unref here.
  g_object_set_data_full(G_OBJECT(widget), key, provider, g_object_unref);
}

// The control's text in its model font; the widget's own style sheet changes only with the font.
void SetControlFont(GtkWidget* widget, HFONT font) {
  // A control without a font still gets declarations: FontFor turns null into the default face and
  // size.
  const std::string css = "* { " + FontDeclarations(FontFor(font)) + " }";
  const auto* shown = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kFontCssKey));
  // UpdateControl comes here on every update; an unchanged font returns early and spares the
  // widget a new style sheet.
  if (shown != nullptr && css == shown) return;
  SetOwnStyle(widget, kFontKey, css);
  // The text is copied because the local string ends with this call; g_free releases the copy when
  // it is replaced.
  g_object_set_data_full(G_OBJECT(widget), kFontCssKey, g_strdup(css.c_str()), g_free);
}

}  // namespace

// Converts in one pass: "&Save_as && go" becomes "_Save__as & go". Underscores are doubled because
// GTK would otherwise take them as mnemonic marks.
std::string MnemonicText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // An ampersand at the very end has nothing to mark and is kept as a plain character.
    if (c == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] == '&') {
        out += '&';
      } else if (text[i] == '_') {
        out += "__";  // GTK has no underscore mnemonic: a plain one
      } else {
        // For a multi-byte character this copies the first byte after the mark; the following
        // rounds copy the rest, so the character stays whole.
        out += '_';
        out += text[i];
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

// For places without mnemonics, such as a frame's title: the mark is dropped and the character
// after it kept, so "&Options && more" becomes "Options & more".
std::string PlainText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// Stores the bare handle, without ownership. It can outlast the window, so users look it up with
// NodeOf or ui::Peek before relying on it.
void Tag(GtkWidget* widget, HWND hwnd) { g_object_set_data(G_OBJECT(widget), kHwndKey, static_cast<gpointer>(hwnd)); }

HWND HwndOf(GtkWidget* widget) {
  return widget == nullptr ? nullptr : static_cast<HWND>(g_object_get_data(G_OBJECT(widget), kHwndKey));
}

void InstallStyle() {
  GdkScreen* screen = gdk_screen_get_default();
  // Without a screen there is nothing to attach the sheet to, and the call does nothing.
  if (screen == nullptr) return;
  const std::string css = ".starter-window { " + FontDeclarations(FontFor(nullptr)) + " }\n" + kStyle;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen holds its own reference to the provider, so the local one can go.
  g_object_unref(provider);
}

void SetStyleClass(GtkWidget* widget, const char* name, bool on) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  if (on) {
    gtk_style_context_add_class(context, name);
  } else {
    gtk_style_context_remove_class(context, name);
  }
}

void SetTextColor(GtkWidget* widget, std::optional<COLORREF> color) {
  std::string css;
  if (color) {
    char text[64];
    // A COLORREF has red in its lowest byte, so the parts are taken out one by one: 0x008000FF
    // gives #ff0080.
    std::snprintf(text, sizeof text, "label { color: #%02x%02x%02x; }", GetRValue(*color), GetGValue(*color),
                  GetBValue(*color));
    css = text;
  }
  SetOwnStyle(widget, kColorKey, css);
}

// Runs once for a node, whose handle must already be set and whose widget must be null. The widget
// starts without texts or states; UpdateControl fills them in.
void MakeControl(GtkPresenter& presenter, GtkPresenter::Node& node, const WindowView& v, const ui::Window& w) {
  GtkWidget* widget = nullptr;
  gpointer data = &presenter;
  switch (v.kind) {
    case ViewKind::Button:
      widget = gtk_button_new_with_mnemonic("");
      g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), data);
      break;
    case ViewKind::Check:
      widget = gtk_check_button_new_with_mnemonic("");
      g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), data);
      break;
    case ViewKind::Radio:
      // Alone in a group with a hidden partner: the model decides which radio of its group is on,
      // and "none" stays possible.
      node.sentinel = gtk_radio_button_new(nullptr);
      // The partner is never put into a container, so the node must own it; Forget releases it.
      g_object_ref_sink(node.sentinel);
      widget = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(node.sentinel), "");
      g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), data);
      break;
    case ViewKind::Group:
      widget = gtk_frame_new(nullptr);
      gtk_frame_set_shadow_type(GTK_FRAME(widget), GTK_SHADOW_ETCHED_IN);
      break;
    case ViewKind::Icon:
      widget = gtk_drawing_area_new();
      g_signal_connect(widget, "draw", G_CALLBACK(OnDrawIcon), data);
      break;
    case ViewKind::Edit:
      if (IsBrowserField(w)) {
        // The person picks the folder in GTK's own chooser, titled as the browser.
        widget = gtk_file_chooser_button_new(ui::Peek(w.parent)->text.c_str(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
        g_signal_connect(widget, "file-set", G_CALLBACK(OnFolderChosen), data);
        break;
      }
      widget = gtk_entry_new();
      if ((w.style & ES_PASSWORD) != 0) {
        gtk_entry_set_visibility(GTK_ENTRY(widget), FALSE);
        gtk_entry_set_invisible_char(GTK_ENTRY(widget), '*');
        gtk_entry_set_input_purpose(GTK_ENTRY(widget), GTK_INPUT_PURPOSE_PASSWORD);
      }
      // The input purpose is just a hint to input methods; the insert-text handler does the
      // refusing.
      if ((w.style & ES_NUMBER) != 0) {
        gtk_entry_set_input_purpose(GTK_ENTRY(widget), GTK_INPUT_PURPOSE_DIGITS);
        g_signal_connect(widget, "insert-text", G_CALLBACK(OnInsertDigits), data);
      }
      g_signal_connect(widget, "changed", G_CALLBACK(OnEntryChanged), data);
      break;
    case ViewKind::Progress: widget = gtk_progress_bar_new(); break;
    default: widget = MakeLabel(); break;
  }
  // Turns the floating reference into one owned by the node, so the widget outlives its removal
  // from the parent's layout until Forget releases it.
  g_object_ref_sink(widget);
  Tag(widget, node.hwnd);
  node.widget = widget;
}

// Setting a toggle emits its signals, so callers must have the presenter marked as applying.
void SetChecked(GtkPresenter::Node& node, int checked) {
  GtkWidget* widget = node.widget;
  if (widget == nullptr || !GTK_IS_TOGGLE_BUTTON(widget)) return;
  // A radio button cannot be switched off directly, only by another of its group: for unchecked
  // the hidden partner is turned on, which turns the visible one off.
  if (node.sentinel != nullptr) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checked == BST_CHECKED ? widget : node.sentinel), TRUE);
    return;
  }
  // Indeterminate (2) sets the inconsistent look and leaves the toggle inactive, as 2 is not
  // BST_CHECKED.
  gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(widget), checked == 2);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), checked == BST_CHECKED);
}

void SetEditText(GtkPresenter::Node& node, const ui::Window& w) {
  // A folder chooser also stands for an edit but is no entry, and is left alone here.
  if (node.widget == nullptr || !GTK_IS_ENTRY(node.widget)) return;
  std::string text = ModelText(w);
  // Setting an entry's text moves its cursor, so an equal text is not written again while the
  // person types.
  if (text != gtk_entry_get_text(GTK_ENTRY(node.widget))) gtk_entry_set_text(GTK_ENTRY(node.widget), text.c_str());
}

void UpdateControl(GtkPresenter::Node& node, const WindowView& v, const ui::Window& w) {
  GtkWidget* widget = node.widget;
  switch (v.kind) {
    case ViewKind::Button: UpdateButtonLabel(widget, v.text); break;
    case ViewKind::Check:
    case ViewKind::Radio:
      UpdateButtonLabel(widget, v.text);
      SetChecked(node, v.checked);
      break;
    case ViewKind::Group: {
      std::string label = PlainText(v.text);
      // A null label removes the title; an empty string would leave an empty label in the frame's
      // border.
      gtk_frame_set_label(GTK_FRAME(widget), label.empty() ? nullptr : label.c_str());
      break;
    }
    case ViewKind::Icon: {
      if (node.image != nullptr) g_object_unref(node.image);
      // Cleared before the lookup, so a missing icon leaves no pointer to the image just released.
      node.image = nullptr;
      if (const plat::res::IconEntry* icon = v.icon != 0 ? plat::res::FindIcon(v.icon) : nullptr)
        node.image = DecodePng(icon->png);
      // A message box's symbol comes from its type (ApplyBoxChildren).
      const ui::Window* parent = ui::Peek(w.parent);
      if (parent == nullptr || parent->builtin != ui::Builtin::MessageBox) node.boxSymbol = StockSymbol(w.staticIcon);
      gtk_widget_queue_draw(widget);
      break;
    }
    case ViewKind::Edit:
      if (GTK_IS_FILE_CHOOSER(widget)) {
        // The selection may name a folder that does not exist yet: the chooser then starts empty.
        std::optional<std::string> host = plat::HostPath(v.text.c_str());
        struct stat st {};
        // The name is passed on only if it is not empty, maps to a host path and is an existing
        // directory.
        if (!v.text.empty() && host && stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode))
          gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(widget), host->c_str());
        break;
      }
      SetEditText(node, w);
      gtk_editable_set_editable(GTK_EDITABLE(widget), (w.style & ES_READONLY) == 0);
      // Zero means no limit to GTK, and a negative limit is treated the same way.
      gtk_entry_set_max_length(GTK_ENTRY(widget), std::max(w.textLimit, 0));
      break;
    case ViewKind::Progress: {
      // Works in doubles, so the subtraction cannot overflow, and an empty range gives 0 instead
      // of a division by zero. Range 0 to 200 at 50 gives 0.25; a reversed range from 100 to 0 at
      // 75 gives -25 / -100, also 0.25.
      double span = static_cast<double>(v.rangeHi) - v.rangeLo;
      double fraction = span == 0 ? 0.0 : (static_cast<double>(v.pos) - v.rangeLo) / span;
      gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget), std::clamp(fraction, 0.0, 1.0));
      // The bar fills its rectangle, as the layer's does.
      const int height = std::max(static_cast<int>(v.rect.bottom - v.rect.top) - 2, 1);
      // The height last set is kept beside the sheet. Unset data reads as 0 and the height is at
      // least 1, so the first update always sets it; a rectangle 20 high gives 18.
      if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kHeightValueKey)) != height) {
        SetOwnStyle(widget, kHeightKey,
                    "trough, progress { min-height: " + std::to_string(height) + "px; }");
        g_object_set_data(G_OBJECT(widget), kHeightValueKey, GINT_TO_POINTER(height));
      }
      break;
    }
    default: UpdateLabel(widget, v, w); break;
  }
  // These apply to all kinds of control and come after the kind's own update.
  SetControlFont(widget, w.font);
  SetStyleClass(widget, "starter-bold", v.bold);
  gtk_widget_set_sensitive(widget, v.enabled);
  gtk_widget_set_visible(widget, v.visible);
}

}  // namespace plat::gtk
