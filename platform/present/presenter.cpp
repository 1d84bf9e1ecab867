/*
 * Keeps the process's one presenter, hands events to it when there is one, and compares window
 * views by value.
 */
#include "platform/present/presenter.h"

#include <tuple>

namespace plat {
namespace {
std::unique_ptr<Presenter>& Slot() {
  static std::unique_ptr<Presenter> presenter;
  return presenter;
}
}  // namespace

Presenter* CurrentPresenter() { return Slot().get(); }
void SetPresenter(std::unique_ptr<Presenter> presenter) { Slot() = std::move(presenter); }
// Leaves the slot null, so events noted after this are dropped until a presenter is set again.
std::unique_ptr<Presenter> TakePresenter() { return std::move(Slot()); }

// A member added to WindowView must be added here too, or views differing only in it compare
// equal.
bool WindowView::operator==(const WindowView& o) const {
  auto key = [](const WindowView& v) {
    return std::tie(v.hwnd, v.parent, v.owner, v.kind, v.path, v.templateId, v.controlId, v.staticIndex, v.text,
                    v.visible, v.enabled, v.minimised, v.bold, v.checked, v.rangeLo, v.rangeHi, v.pos, v.icon,
                    v.boxType, v.stringId, v.caption, v.buttons, v.systemMenu, v.ownerPath);
  };
  return key(*this) == key(o) && rect.left == o.rect.left && rect.top == o.rect.top && rect.right == o.rect.right &&
         rect.bottom == o.rect.bottom;
}

void NoteEvent(const Event& event) {
  if (Presenter* p = CurrentPresenter()) p->Note(event);
}

}  // namespace plat
