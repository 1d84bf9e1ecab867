// Shell links as freedesktop desktop entries: the link object of CLSID_ShellLink keeps a target,
// arguments and a description, and its IPersistFile::Save writes a ".lnk" path as the host file
// ending in ".desktop" (the path rule of fs/), replacing any file there at once.
#pragma once

#include <string>
#include <string_view>

#include "platform/shell/com.h"

extern const CLSID CLSID_ShellLink;
extern const IID IID_IShellLinkA;
extern const IID IID_IPersistFile;

// Only the calls the installer makes; each copies its text (null is refused with E_INVALIDARG).
struct IShellLinkA : public IUnknown {
  virtual HRESULT SetPath(LPCSTR file) = 0;
  virtual HRESULT SetArguments(LPCSTR arguments) = 0;
  virtual HRESULT SetDescription(LPCSTR description) = 0;

 protected:
  ~IShellLinkA() = default;
};

struct IPersistFile : public IUnknown {
  // Writes the entry; S_OK, E_FAIL without a target, or the Windows error of the failed step.
  virtual HRESULT Save(LPCOLESTR fileName, BOOL remember) = 0;

 protected:
  ~IPersistFile() = default;
};

namespace plat::shell {

// A new link object (one reference) for CoCreateInstance; null when memory runs out.
IUnknown* NewShellLink();

// What a saved link holds, in the installer's own forms.
struct DesktopEntryFields {
  std::string name;         // the link's file name without ".lnk"
  std::string hostTarget;   // the target's host path
  std::string target;       // the target exactly as set, Windows-shaped
  std::string arguments;    // exactly as set; split as a command line for Exec
  std::string description;  // its line is left out when empty
};

// The entry's bytes, LF line ends:
//   [Desktop Entry] / Type=Application / Name= / Exec= / Comment= / X-Starter-Target= /
//   X-Starter-Arguments=
// Exec quotes every argument (double quotes; '"', '`', '$' and '\' escaped with '\'; '%' written
// as "%%"), then every value escapes '\' as "\\" and line breaks and tabs as "\n", "\r", "\t".
std::string DesktopEntryText(const DesktopEntryFields& fields);

}  // namespace plat::shell
