// The commands of starter-reg on the registry store: get, set, delete and list.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace starter_reg {

enum ExitStatus : int { kDone = 0, kMissing = 1, kUsage = 2, kStoreUnusable = 3 };

// Runs one command line (without the program name), writing results to out and complaints to err.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace starter_reg
