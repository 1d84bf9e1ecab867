/*
 * Feeds the user-interface thread from three places in a fixed order: posted messages, then the
 * quit flag, then timers that are due. GetMessageA takes from them through TakeNext, lets
 * PaintPoint show changes and bring input when nothing is due, and then sleeps in Wait. Posting is
 * open to other threads, so the posted messages and the quit state sit behind a mutex and a post
 * wakes the sleeper through an eventfd. The timers and the wait sources have no lock and belong to
 * the user-interface thread.
 */
#include "platform/ui/message_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/present/presenter.h"
#include "platform/time/clock.h"
#include "platform/ui/clock_bridge.h"
#include "platform/ui/constants.h"
#include "platform/ui/dialog_impl.h"
#include "platform/ui/paint.h"
#include "platform/ui/window_model.h"

namespace plat::ui {
namespace {

// A posted message, with the input that posted it when it was posted as part of handling input
// (a dialog's close button posting IDCANCEL), so that what it ends is credited to that input.
struct Posted {
  MSG msg;
  const char* source;
};

struct Queue {
  std::mutex lock;
  std::deque<Posted> posted;
  bool quit = false;
  int quitCode = 0;
  int wakeFd = -1;
};

Queue& TheQueue() {
  static Queue q;
  return q;
}

// Creates the descriptor on first use, under the lock, so that two threads cannot each make one.
// The mutex is not recursive: a caller must have released the queue's lock first.
int WakeFd() {
  Queue& q = TheQueue();
  std::lock_guard guard(q.lock);
  if (q.wakeFd < 0) q.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return q.wakeFd;
}

// Adds one to the eventfd's counter. Several wakes before the next poll merge into one, which is
// harmless because the woken thread looks at the queue itself and not at the count.
void Wake() {
  int fd = WakeFd();
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
}

// due is a time on the NowMs clock, not a remaining delay; seq grows with each SetTimer call and
// orders timers that fall due together.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period;
  TIMERPROC proc;
  std::uint64_t due;
  std::uint64_t seq;
};

struct Timers {
  std::vector<Timer> list;
  std::uint64_t seq = 0;
};

Timers& TheTimers() {
  static Timers t;
  return t;
}

struct WaitSource {
  int fd;
  WaitCallback onReady;
};
std::vector<WaitSource>& WaitSources() {
  static std::vector<WaitSource> v;
  return v;
}

// The last message taken off the queue on this thread, for DispatchMessage.
thread_local Posted t_taken{{}, nullptr};

// Picks the smallest due time not after now, and among equals the one set first: with two timers
// due at 100 and seq 4 and 7, the one with 4 wins. The pointer goes into the vector, so it holds
// only until the list changes.
Timer* EarliestDue(std::uint64_t now) {
  Timer* best = nullptr;
  for (Timer& t : TheTimers().list) {
    if (t.due > now) continue;
    if (best == nullptr || t.due < best->due || (t.due == best->due && t.seq < best->seq)) best = &t;
  }
  return best;
}

// TakeNext serves the head of the queue for all windows, so a request for one window or a range of
// messages cannot be met and ends in Fatal.
void RejectFilters(HWND hwnd, UINT first, UINT last) {
  if (hwnd != nullptr || first != 0 || last != 0) Fatal("message filters are not supported");
}

}  // namespace

std::uint64_t EarliestTimerDeadline();

// Takes (or looks at) the next message by the retrieval order; false when nothing is due.
bool TakeNext(MSG* out, bool remove) {
  Queue& q = TheQueue();
  {
    std::lock_guard guard(q.lock);
    // Messages whose window has died since the post are dropped here, even on a mere look.
    // Checking the front is enough, since later ones are checked when they get there.
    while (!q.posted.empty() && q.posted.front().msg.hwnd != nullptr && !IsLive(q.posted.front().msg.hwnd))
      q.posted.pop_front();
    if (!q.posted.empty()) {
      *out = q.posted.front().msg;
      if (remove) {
        // Keeps the source together with the message, because MSG has no room for it;
        // DispatchMessageA picks it up from here.
        t_taken = q.posted.front();
        q.posted.pop_front();
      }
      return true;
    }
    // What comes next is a quit or a timer, which no input posted, so an earlier message's source
    // must not linger.
    if (remove) t_taken = Posted{{}, nullptr};
    // Reached only with no posted message left, so messages posted before or even after
    // PostQuitMessage are still delivered ahead of WM_QUIT.
    if (q.quit) {
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {0, 0}};
      if (remove) q.quit = false;
      return true;
    }
  }
  std::uint64_t now = NowMs();
  if (Timer* t = EarliestDue(now)) {
    *out = MSG{t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), GetTickCount(), {0, 0}};
    // Counts from now and not from the old due time, so missed periods merge: a 10 ms timer due at
    // 100 but taken at 135 fires once and is next due at 145.
    if (remove) t->due = now + t->period;
    return true;
  }
  return false;
}

// Blocks until a post, a due timer, a wait source or a presenter descriptor.
void Wait() {
  std::vector<pollfd> fds;
  fds.push_back({WakeFd(), POLLIN, 0});
  for (const WaitSource& s : WaitSources()) fds.push_back({s.fd, POLLIN, 0});
  // Counted before the presenter appends its own descriptors. Slot 0 is the wake descriptor and
  // slots 1 to sources match WaitSources by position.
  std::size_t sources = WaitSources().size();
  if (Presenter* p = CurrentPresenter()) p->AddWaitFds(fds);

  int timeout = WaitTimeoutMs(EarliestTimerDeadline());
  int n = poll(fds.data(), fds.size(), timeout);
  // A timeout or an interrupted poll needs no handling, because GetMessageA looks for work again
  // after each return.
  if (n <= 0) return;
  if (fds[0].revents != 0) {
    std::uint64_t value;
    // Empties the counter, or the next poll would return at once. The loop ends because the
    // descriptor is non-blocking and a read of a zero counter fails.
    while (read(fds[0].fd, &value, sizeof value) > 0) {
    }
  }
  // The ready sources are copied out first, since a callback may add or remove sources and so move
  // the vector under the loop.
  std::vector<WaitSource> ready;
  for (std::size_t i = 0; i < sources; ++i)
    if (fds[1 + i].revents != 0) ready.push_back(WaitSources()[i]);
  for (const WaitSource& s : ready) s.onReady(s.fd);
}

// Looks before it takes, so that a WM_QUIT stays in the queue for the outer loop that has to end
// on it. Each time input arrives, the messages it caused are handled before the next paint.
void PumpUntilIdle(bool withInput) {
  for (;;) {
    MSG msg;
    while (TakeNext(&msg, false)) {
      if (msg.message == WM_QUIT) {
        // The loop is over: what it left is still shown, but no more input is taken.
        PaintPoint(false);
        return;
      }
      TakeNext(&msg, true);
      DispatchMessageA(&msg);
    }
    if (!PaintPoint(withInput)) return;
  }
}

bool QuitPending(int* code) {
  Queue& q = TheQueue();
  std::lock_guard guard(q.lock);
  if (q.quit && code != nullptr) *code = q.quitCode;
  return q.quit;
}

// With no timers the result is the largest 64-bit value, which stands for no deadline.
std::uint64_t EarliestTimerDeadline() {
  std::uint64_t next = ~std::uint64_t{0};
  for (const Timer& t : TheTimers().list) next = std::min(next, t.due);
  return next;
}

void KillTimersOf(HWND hwnd) {
  auto& list = TheTimers().list;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
             list.end());
}

void AddWaitSource(int fd, WaitCallback onReady) { WaitSources().push_back({fd, onReady}); }

void RemoveWaitSource(int fd) {
  auto& v = WaitSources();
  v.erase(std::remove_if(v.begin(), v.end(), [&](const WaitSource& s) { return s.fd == fd; }), v.end());
}

void ResetQueue() {
  Queue& q = TheQueue();
  {
    std::lock_guard guard(q.lock);
    q.posted.clear();
    q.quit = false;
    q.quitCode = 0;
  }
  TheTimers().list.clear();
}

}  // namespace plat::ui

using namespace plat::ui;

namespace plat::ui {
namespace {
BOOL Post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, const char* source) {
  if (!IsLive(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Queue& q = TheQueue();
  {
    std::lock_guard guard(q.lock);
    // The message must be in the queue before Wake: a thread woken earlier could find nothing and
    // go back to sleep.
    q.posted.push_back(Posted{MSG{hwnd, msg, wp, lp, 0, {0, 0}}, source});
  }
  Wake();
  return TRUE;
}
}  // namespace

BOOL PostAsInput(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return Post(hwnd, msg, wp, lp, InputSource()); }
}  // namespace plat::ui

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return Post(hwnd, msg, wp, lp, nullptr); }

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (Find(hwnd) == nullptr) return 0;
  return Dispatch(hwnd, msg, wp, lp);
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last) {
  RejectFilters(hwnd, first, last);
  if (!OnUiThread()) Fatal("GetMessage outside the user-interface thread");
  RegisterSkipPump();
  for (;;) {
    if (TakeNext(msg, true)) return msg->message != WM_QUIT;
    if (PaintPoint(true)) continue;
    // Showing the changes may have posted a message or lasted until a timer fell due, so the queue
    // gets one more look before the thread blocks.
    if (TakeNext(msg, true)) return msg->message != WM_QUIT;
    Wait();
  }
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  RejectFilters(hwnd, first, last);
  if (!OnUiThread()) Fatal("PeekMessage outside the user-interface thread");
  RegisterSkipPump();
  bool take = (remove & PM_REMOVE) != 0;
  if (TakeNext(msg, take)) return TRUE;
  // A look never blocks, so it brings no input: a person acts (and a script step runs) only where
  // the thread would wait. The presenter still sees the changes so far.
  PaintPoint(false);
  return FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // The window may have been destroyed between retrieval and dispatch; its procedure is then not
    // called.
    if (!IsLive(msg->hwnd)) return 0;
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (msg->hwnd == nullptr || Peek(msg->hwnd) == nullptr) return 0;
  const MSG& taken = t_taken.msg;
  // Credits the input only when the message is the very one last taken, compared by window,
  // message and both parameters; a message built or changed by the caller goes out without a
  // source.
  if (t_taken.source != nullptr && taken.hwnd == msg->hwnd && taken.message == msg->message &&
      taken.wParam == msg->wParam && taken.lParam == msg->lParam) {
    InputSourceScope scope(t_taken.source);
    // Cleared before the handler runs, so dispatching an equal message again, perhaps from a
    // nested loop, is not credited a second time.
    t_taken.source = nullptr;
    return Dispatch(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  }
  return Dispatch(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  Queue& q = TheQueue();
  {
    std::lock_guard guard(q.lock);
    q.quit = true;
    q.quitCode = exitCode;
  }
  Wake();
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (Find(hwnd) == nullptr) return 0;
  Timers& timers = TheTimers();
  // Periods below 10 ms are raised to 10, so an elapse of 0 cannot keep a timer permanently due.
  UINT period = std::max<UINT>(elapse, 10);
  std::uint64_t due = NowMs() + period;
  for (Timer& t : timers.list) {
    if (t.hwnd == hwnd && t.id == id) {
      // The same window and id restart the existing timer with a fresh due time and seq, so a pair
      // never has two entries.
      t = Timer{hwnd, id, period, proc, due, ++timers.seq};
      return id;
    }
  }
  timers.list.push_back(Timer{hwnd, id, period, proc, due, ++timers.seq});
  Wake();
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  if (Find(hwnd) == nullptr) return FALSE;
  auto& list = TheTimers().list;
  auto it = std::find_if(list.begin(), list.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == list.end()) return FALSE;
  list.erase(it);
  return TRUE;
}
