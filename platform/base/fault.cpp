// Fault points: per-point call counts since the last reset, and the calls chosen to fail.
#include "platform/base/fault_control.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Range {
  long long first;
  long long last;
};

struct Point {
  long long calls = 0;
  std::vector<Range> failing;
};

struct Faults {
  std::mutex mutex;
  std::map<std::string, Point, std::less<>> points;
};

Faults& TheFaults() {
  static Faults* faults = new Faults;  // fault points are asked until the very end
  return *faults;
}

}  // namespace

namespace plat::fault {

bool Hit(const char* point) {
  if (point == nullptr) return false;
  try {
    Faults& f = TheFaults();
    std::lock_guard<std::mutex> lock(f.mutex);
    auto it = f.points.find(std::string_view(point));
    if (it == f.points.end()) it = f.points.emplace(point, Point{}).first;
    long long call = ++it->second.calls;
    for (const Range& r : it->second.failing) {
      if (call >= r.first && call <= r.last) return true;
    }
  } catch (...) {
    // No memory to count with: the call goes ahead.
  }
  return false;
}

namespace detail {

void Arm(const char* point, int nth, int times) {
  Faults& f = TheFaults();
  std::lock_guard<std::mutex> lock(f.mutex);
  auto it = f.points.find(std::string_view(point));
  if (it == f.points.end()) it = f.points.emplace(point, Point{}).first;
  if (times > 0) it->second.failing.push_back(Range{nth, static_cast<long long>(nth) + times - 1});
}

int Calls(const char* point) {
  Faults& f = TheFaults();
  std::lock_guard<std::mutex> lock(f.mutex);
  auto it = f.points.find(std::string_view(point));
  return it == f.points.end() ? 0 : static_cast<int>(it->second.calls);
}

void Clear() {
  Faults& f = TheFaults();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.points.clear();
}

}  // namespace detail
}  // namespace plat::fault
