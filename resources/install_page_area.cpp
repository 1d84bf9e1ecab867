// Resources of dialog 132, the step texts and the questions of the install.
#include "resources/resource_area.h"

namespace resources {

ResourceArea InstallPageArea() { return {}; }

}  // namespace resources
