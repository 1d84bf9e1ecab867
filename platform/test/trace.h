// The trace lines written so far by the trace presenter, parsed.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

namespace plat::test {
std::vector<nlohmann::ordered_json> Trace();
// Only the lines whose "ev" is that event.
std::vector<nlohmann::ordered_json> TraceOf(const char* ev);
}  // namespace plat::test
