// starter-reg: the registry command for users and tests.
//   starter-reg get KEY NAME
//   starter-reg set KEY NAME TYPE DATA     TYPE: sz | expand_sz | dword | binary | path
//   starter-reg delete KEY [NAME]
//   starter-reg list [KEY]
//   starter-reg --help
// Exit status: 0 done, 1 missing, 2 usage, 3 store unusable or locked.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/test/host_file.h"
#include "tools/starter-reg/reg_commands.h"

int main(int argc, char** argv) {
  // The host file changes the drive table that "path" values go through, as it does for starter.
  if (const char* host = std::getenv("STARTER_HOST"); host != nullptr && host[0] != '\0') {
    std::string error;
    if (!plat::host::Load(host, &error)) {
      std::cerr << "starter-reg: " << error << "\n";
      return starter_reg::kUsage;
    }
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  return starter_reg::Run(args, std::cout, std::cerr);
}
