// The installer's resource data: string table, dialog templates and icons, as UTF-8 text.
#pragma once

#include "platform/res/res.h"

namespace resources {

// The whole set, registered with the layer when the program starts; tests pass it to
// plat::test::UseResources.
const plat::res::ResourceSet& InstallerResources();

}  // namespace resources
