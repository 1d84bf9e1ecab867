/*
 * Parses the lines, attaches the script to the current trace presenter and hands it over. A
 * missing presenter or a bad line throws before anything is attached.
 */
#include "platform/test/script.h"

#include <stdexcept>

#include "platform/present/script.h"
#include "platform/present/trace_presenter.h"

namespace plat::test {
void Script(const std::vector<std::string>& lines) {
  plat::TracePresenter* t = plat::CurrentTracePresenter();
  if (t == nullptr) throw std::logic_error("no trace presenter: use UiFixture");
  std::string error;
  auto script = plat::Script::Parse(lines, &error);
  if (script == nullptr) throw std::invalid_argument(error);
  // Must precede the move below, which gives the script away.
  script->Attach(t);
  t->SetScript(std::move(script));
}
}  // namespace plat::test
