// Scripted input for tests: the steps run at the next paint points (modal loops included).
#pragma once

#include <string>
#include <vector>

namespace plat::test {
void Script(const std::vector<std::string>& lines);
}  // namespace plat::test
