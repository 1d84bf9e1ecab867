/*
 * Passes the COM layer's count of live objects to tests.
 */
#include "platform/test/com_objects.h"

#include "platform/shell/com_object.h"

namespace plat::test {

int LiveComObjects() { return plat::com::LiveObjects(); }

}  // namespace plat::test
