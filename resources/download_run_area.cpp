// Resources of the retry dialog 138 and the questions of the download runs.
#include "resources/resource_area.h"

namespace resources {

ResourceArea DownloadRunArea() { return {}; }

}  // namespace resources
