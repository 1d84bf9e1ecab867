// Inside the layer: arming and clearing fault points (tests reach them through plat::test::Fail).
#pragma once

#include "platform/base/fault.h"

namespace plat::fault::detail {

void Arm(const char* point, int nth, int times);
int Calls(const char* point);
void Clear();

}  // namespace plat::fault::detail
