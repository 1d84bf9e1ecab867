/*
 * Joins the entries of the separate areas into one set and registers it during static
 * initialisation. InstallerResources builds the set on its first call, which kRegistration makes
 * at the latest.
 */
#include "resources/resources.h"

#include <vector>

#include "resources/resource_area.h"

namespace resources {
namespace {

struct JoinedSet {
  std::vector<plat::res::StringEntry> strings;
  std::vector<plat::res::DialogTemplate> dialogs;
  std::vector<plat::res::IconEntry> icons;
  plat::res::ResourceSet set;

  JoinedSet() {
    for (const ResourceArea& area : {ApplicationArea(), WizardArea(), PagesArea(), ProxyDialogArea(),
                                     InstallPageArea(), InstallErrorArea(), DownloadRunArea()}) {
      strings.insert(strings.end(), area.strings.begin(), area.strings.end());
      dialogs.insert(dialogs.end(), area.dialogs.begin(), area.dialogs.end());
      icons.insert(icons.end(), area.icons.begin(), area.icons.end());
    }
    // Built after the loop, when the vectors hold the entries of every area and no longer grow.
    set = plat::res::ResourceSet{strings, dialogs, icons};
  }
};

}  // namespace

const plat::res::ResourceSet& InstallerResources() {
  // A local static is complete on first use, even when another file's initialiser asks for it
  // first.
  static const JoinedSet joined;
  return joined.set;
}

namespace {
const plat::res::Registration kRegistration(InstallerResources());
}

}  // namespace resources
