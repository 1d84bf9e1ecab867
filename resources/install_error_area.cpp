// Resources of the install error messages.
#include "resources/resource_area.h"

namespace resources {

ResourceArea InstallErrorArea() { return {}; }

}  // namespace resources
