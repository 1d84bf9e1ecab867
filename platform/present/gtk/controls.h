// The widgets of the controls: which GTK widget shows which control, how the model's state goes
// onto it, and which of its signals become the person's input.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/present/gtk/gtk_presenter.h"
#include "platform/ui/window_model.h"

namespace plat::gtk {

// The texts of the window model in GTK's terms: "&" marks a mnemonic ("&&" a plain "&").
std::string MnemonicText(std::string_view text);
std::string PlainText(std::string_view text);

// The window of the model a widget shows (null for widgets of GTK's own).
void Tag(GtkWidget* widget, HWND hwnd);
HWND HwndOf(GtkWidget* widget);

// The presenter's style sheet, once per process: compact controls in the windows' own font.
void InstallStyle();
void SetStyleClass(GtkWidget* widget, const char* name, bool on);
// The colour of a label's text; none gives the theme's.
void SetTextColor(GtkWidget* widget, std::optional<COLORREF> color);

// Makes the node's widget for the control (w is its window in the model); owned by the node.
void MakeControl(GtkPresenter& presenter, GtkPresenter::Node& node, const WindowView& v, const ui::Window& w);
// Puts the view's texts and states on the node's widget.
void UpdateControl(GtkPresenter::Node& node, const WindowView& v, const ui::Window& w);
// Check boxes and radios: 0 unchecked, 1 checked, 2 indeterminate.
void SetChecked(GtkPresenter::Node& node, int checked);
// Edits: the model's text (the real one for passwords), kept as it is when it already stands there.
void SetEditText(GtkPresenter::Node& node, const ui::Window& w);

}  // namespace plat::gtk
