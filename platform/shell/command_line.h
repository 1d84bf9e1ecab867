// Command lines: splitting one into arguments as CreateProcessA does, and quoting a host path
// for a POSIX sh script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// A double-quoted run is part of one argument (it may be empty), \" is a literal quote, blanks
// and tabs separate; every other byte, backslashes included, is kept.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// 'text' with each ' written as '\'': no byte of the text changes what sh does with it.
std::string ShellQuote(std::string_view text);

}  // namespace plat
