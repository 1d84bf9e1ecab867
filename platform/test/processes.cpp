/*
 * Keeps one process-wide list of starts and a recording switch, both guarded by one mutex, so
 * threads may add while a test reads. RecordingProcesses only reports the switch and AddRecord
 * appends whatever its state, so the caller decides whether to run. A reset hook turns recording
 * off and empties the list.
 */
#include "platform/test/processes.h"

#include <mutex>

#include "platform/base/reset.h"

namespace plat::test {
namespace {

struct Records {
  std::mutex mutex;
  bool recording = false;
  std::vector<StartRecord> starts;
};

void ClearRecords();

Records& TheRecords() {
  static Records* records = [] {
    auto* made = new Records;  // never destroyed: starts may happen during static destruction
    plat::detail::AddResetHook(&ClearRecords);
    return made;
  }();
  return *records;
}

void ClearRecords() {
  Records& r = TheRecords();
  std::lock_guard lock(r.mutex);
  r.recording = false;
  r.starts.clear();
}

}  // namespace

void RecordProcesses(bool on) {
  Records& r = TheRecords();
  std::lock_guard lock(r.mutex);
  r.recording = on;
}

// Returns a copy made under the lock, so later starts do not change it.
std::vector<StartRecord> Recorded() {
  Records& r = TheRecords();
  std::lock_guard lock(r.mutex);
  return r.starts;
}

namespace detail {

bool RecordingProcesses() {
  Records& r = TheRecords();
  std::lock_guard lock(r.mutex);
  return r.recording;
}

void AddRecord(StartRecord record) {
  Records& r = TheRecords();
  std::lock_guard lock(r.mutex);
  r.starts.push_back(std::move(record));
}

}  // namespace detail
}  // namespace plat::test
