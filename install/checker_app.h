// The application object's services that the install worker calls: the game folder, the fetched
// file-information buffer and the install-all flag. Tests give a worker their own.
#pragma once

#include "platform/framework.h"

class ICheckerAppServices {
 public:
  virtual ~ICheckerAppServices() = default;
  // The registry value "GameFolder"; FALSE when it is missing.
  virtual BOOL GetGameFolder(CString& folder) = 0;
  // The file-information buffer and its used size in bytes.
  virtual const BYTE* GetBufferData() = 0;
  virtual DWORD GetBufferSize() = 0;
  // 1 when the user chose to install all files, 0 for the files needed early.
  virtual BOOL IsAllFilesSelected() = 0;
};

// The services of the application object (GetVerovivApp()).
ICheckerAppServices& GetCheckerAppServices();
