// Message maps: each class's static table of entries chains to its base's; the most derived entry
// for a message or command wins.
#pragma once

#include "platform/base/object.h"
#include "platform/base/types.h"
#include "platform/ui/constants.h"

// The framework's pseudo-message of the ON_WM_CTLCOLOR entry; the WM_CTLCOLOR* range maps to it.
inline constexpr UINT WM_CTLCOLOR = 0x0019;

// A Message entry is told apart by nMessage and leaves its code and ids zero. The Command macros
// below all put WM_COMMAND in nMessage, so there the id range and the code tell entries apart.
enum class AfxEntryKind : UINT { Message, Command };

// self is the map's root object (MapRoot*); id is the command id, or the control-colour kind.
using AfxThunk = LRESULT (*)(void* self, UINT id, WPARAM wp, LPARAM lp);

// One row of a class's table. The rows have no stored count, so a walk over them has to stop at
// the row whose pfn is null, which END_MESSAGE_MAP adds.
struct AFX_MSGMAP_ENTRY {
  AfxEntryKind kind;
  UINT nMessage;  // message entries
  UINT nCode;     // command entries: notification code
  UINT nID, nLastID;
  AfxThunk pfn;  // null ends the table
};

// Links a class's rows to its base's map. The base is held as a function, not as a pointer to its
// map, because each map is a static inside GetThisMessageMap and is set up on the first call; no
// order of start-up between source files matters.
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

namespace plat::ui {
const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT message);
const AFX_MSGMAP_ENTRY* FindCommandEntry(const AFX_MSGMAP* map, UINT id, UINT code);
}  // namespace plat::ui

struct AFX_CMDHANDLERINFO;

// The base of everything with a message map on the window side.
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  using MapRoot = CCmdTarget;
  CCmdTarget() = default;
  ~CCmdTarget() override = default;

  // Runs the most derived command entry for id and code; FALSE when none matches.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
  // Virtual, so a call through a base pointer starts at the map of the object's real class; the
  // way up from there goes through pfnGetBaseMap.
  virtual const AFX_MSGMAP* GetMessageMap() const;

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
};

// Goes in the class body and leaves the access level at protected, so members declared after it
// are protected unless a new specifier follows.
#define DECLARE_MESSAGE_MAP()                         \
 protected:                                           \
  static const AFX_MSGMAP* GetThisMessageMap();       \
  const AFX_MSGMAP* GetMessageMap() const override;

// Opens GetThisMessageMap and its row array and leaves both open; the ON_ macros must follow
// directly, and END_MESSAGE_MAP must close them. ThisClass is the name through which the thunks
// reach the handlers, so the rows compile only between these two macros.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                            \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }       \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                       \
    using ThisClass [[maybe_unused]] = theClass;                                          \
    using TheBaseClass = baseClass;                                                       \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Adds the null row, closes the array and ties it to the base's map. Without it the function begun
// by BEGIN_MESSAGE_MAP stays open.
#define END_MESSAGE_MAP()                                                                   \
  { AfxEntryKind::Message, 0, 0, 0, 0, nullptr }                                            \
  }                                                                                         \
  ;                                                                                         \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                       \
  }

// The body runs with `self` (ThisClass*), `id_`, `wParam_` and `lParam_`.
#define PLAT_MSG_THUNK(...)                                                                  \
  [](void* self_, UINT id_, WPARAM wParam_, LPARAM lParam_) -> LRESULT {                     \
    ThisClass* self = static_cast<ThisClass*>(static_cast<ThisClass::MapRoot*>(self_));      \
    (void)self;                                                                              \
    (void)id_;                                                                               \
    (void)wParam_;                                                                           \
    (void)lParam_;                                                                           \
    __VA_ARGS__                                                                              \
  }

// Ends in a comma so that rows can be written one after another without separators. The handler
// code is variadic because commas in it would otherwise split it into several macro arguments.
#define PLAT_ON_MESSAGE_ENTRY(msg, ...) {AfxEntryKind::Message, (msg), 0, 0, 0, PLAT_MSG_THUNK(__VA_ARGS__)},

#define ON_WM_CREATE() \
  PLAT_ON_MESSAGE_ENTRY(WM_CREATE, return self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam_));)
// The handler returns nothing, so the thunk itself answers 0, as it does for the timer, focus and
// close rows.
#define ON_WM_DESTROY() PLAT_ON_MESSAGE_ENTRY(WM_DESTROY, self->OnDestroy(); return 0;)
// Passes on just the timer id. A timer with its own procedure does not come this way through
// DispatchMessageA, which calls the procedure directly.
#define ON_WM_TIMER() PLAT_ON_MESSAGE_ENTRY(WM_TIMER, self->OnTimer(static_cast<UINT_PTR>(wParam_)); return 0;)
#define ON_WM_ERASEBKGND() \
  PLAT_ON_MESSAGE_ENTRY(WM_ERASEBKGND, return self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam_)));)
// Takes the device context from wParam, the control's window from lParam and the kind of control
// from id. The handler's brush handle travels back as the LRESULT.
#define ON_WM_CTLCOLOR()                                                                        \
  PLAT_ON_MESSAGE_ENTRY(WM_CTLCOLOR,                                                            \
                        return reinterpret_cast<LRESULT>(self->OnCtlColor(                      \
                            CDC::FromHandle(reinterpret_cast<HDC>(wParam_)),                    \
                            CWnd::FromHandle(reinterpret_cast<HWND>(lParam_)), id_));)
#define ON_WM_QUERYENDSESSION() PLAT_ON_MESSAGE_ENTRY(WM_QUERYENDSESSION, return self->OnQueryEndSession();)
// wParam names the other window of the focus change: here the one losing the focus, in
// ON_WM_KILLFOCUS the one gaining it.
#define ON_WM_SETFOCUS() \
  PLAT_ON_MESSAGE_ENTRY(WM_SETFOCUS, self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_))); return 0;)
#define ON_WM_KILLFOCUS() \
  PLAT_ON_MESSAGE_ENTRY(WM_KILLFOCUS, self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_))); return 0;)
#define ON_WM_CLOSE() PLAT_ON_MESSAGE_ENTRY(WM_CLOSE, self->OnClose(); return 0;)
// The handler gets both parameters raw, and its own result becomes the answer to the message.
#define ON_MESSAGE(msg, fn) PLAT_ON_MESSAGE_ENTRY(msg, return self->fn(wParam_, lParam_);)

// A single command is stored as a range whose two ends are equal: id 100 gives nID 100 and nLastID
// 100.
#define ON_COMMAND(id, fn) \
  {AfxEntryKind::Command, WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), PLAT_MSG_THUNK(self->fn(); return 0;)},
#define ON_BN_CLICKED(id, fn)                                                                          \
  {AfxEntryKind::Command, WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), static_cast<UINT>(id),        \
   PLAT_MSG_THUNK(self->fn(); return 0;)},
// Both ends belong to the range, and the handler receives the actual id, since one function serves
// them all.
#define ON_COMMAND_RANGE(first, last, fn)                                                              \
  {AfxEntryKind::Command, WM_COMMAND, 0, static_cast<UINT>(first), static_cast<UINT>(last),            \
   PLAT_MSG_THUNK(self->fn(id_); return 0;)},
