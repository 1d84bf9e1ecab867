/*
 * Reads back what the current trace presenter has written; without a presenter the result is
 * empty, not an error.
 */
#include "platform/test/trace.h"

#include "platform/present/trace_presenter.h"

namespace plat::test {
std::vector<nlohmann::ordered_json> Trace() {
  plat::TracePresenter* t = plat::CurrentTracePresenter();
  return t == nullptr ? std::vector<nlohmann::ordered_json>{} : t->Lines();
}
std::vector<nlohmann::ordered_json> TraceOf(const char* ev) {
  std::vector<nlohmann::ordered_json> out;
  // Works on a copy: a line without "ev" gains a null one here and does not match.
  for (auto& line : Trace())
    if (line["ev"] == ev) out.push_back(line);
  return out;
}
}  // namespace plat::test
