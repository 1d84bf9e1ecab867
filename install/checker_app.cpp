// The worker's services from the application object.
#include "install/checker_app.h"

#include "app/mxoveroviv_app.h"

namespace {

// Forwards the install worker's requests to the application object, looked up afresh on each call,
// through one shared stateless instance.
class CVerovivAppServices final : public ICheckerAppServices {
 public:
  BOOL GetGameFolder(CString& folder) override { return GetVerovivApp()->GetGameFolder(folder); }
  const BYTE* GetBufferData() override { return static_cast<const BYTE*>(GetVerovivApp()->GetBufferData()); }
  DWORD GetBufferSize() override { return GetVerovivApp()->GetBufferSize(0); }
  BOOL IsAllFilesSelected() override { return GetVerovivApp()->IsAllFilesSelected() != 0; }
};

}  // namespace

ICheckerAppServices& GetCheckerAppServices() {
  // Built on first use and kept until the program exits, so workers may hold its address.
  static CVerovivAppServices services;
  return services;
}
