// The shell link object and the desktop entries it saves.
#include "platform/shell/shell_link.h"

#include <new>
#include <optional>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/textconv.h"
#include "platform/fs/atomic_write.h"
#include "platform/fs/path.h"
#include "platform/shell/com_object.h"
#include "platform/shell/command_line.h"

const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// Owner may write, everyone may read; the entry itself gets no execute bit.
constexpr mode_t kEntryMode = 0644;

// A string value of a desktop entry: '\' doubled, line breaks and tabs as escapes, a leading blank
// as "\s" so that it is not trimmed away.
std::string EscapeValue(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Only a blank at index 0 is escaped: " a b" becomes "\sa b".
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

// One argument of Exec, before the value escaping: always quoted, so that no reserved byte of a
// path (blank, quote, '$', '`', ';', ...) changes what the launcher runs.
std::string QuoteExecArgument(std::string_view argument) {
  std::string out = "\"";
  for (char c : argument) {
    // The two tests never match the same character, so each byte gains at most one prefix: "a$b"
    // becomes "a\$b" and "5%" becomes "5%%", both inside quotes.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';  // a lone '%' would start a field code
    out += c;
  }
  out += '"';
  return out;
}

bool EndsWithLnk(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view tail = name.substr(name.size() - 4);
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return tail[0] == '.' && lower(tail[1]) == 'l' && lower(tail[2]) == 'n' && lower(tail[3]) == 'k';
}

// Takes what follows the last slash of either kind and drops the ending in any case:
// "C:\Links\Game.LNK" gives "Game".
std::string LinkName(std::string_view windowsPath) {
  std::size_t slash = windowsPath.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? windowsPath : windowsPath.substr(slash + 1);
  if (EndsWithLnk(name)) name.remove_suffix(4);
  return std::string(name);
}

HRESULT FromLastError() {
  DWORD error = GetLastError();
  // Error 0 would convert to S_OK and make a failed step look like success, hence E_FAIL.
  return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// One object with two interfaces: the setters of IShellLinkA only store text, and Save of
// IPersistFile resolves the paths and writes the entry, so SetPath has to come before Save.
class ShellLink final : public plat::com::Object<IShellLinkA, IPersistFile> {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // IUnknown is answered through the IShellLinkA base each time, because COM clients compare
    // IUnknown pointers to tell whether two interfaces belong to one object.
    if (iid == IID_IUnknown || iid == IID_IShellLinkA)
      return plat::com::Hand<IShellLinkA>(this, object);
    if (iid == IID_IPersistFile) return plat::com::Hand<IPersistFile>(this, object);
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT SetPath(LPCSTR file) override { return Keep(target_, file); }
  HRESULT SetArguments(LPCSTR arguments) override { return Keep(arguments_, arguments); }
  HRESULT SetDescription(LPCSTR description) override { return Keep(description_, description); }

  HRESULT Save(LPCOLESTR fileName, BOOL) override {
    if (fileName == nullptr) return E_INVALIDARG;
    if (target_.empty()) return E_FAIL;
    // Strings are built throughout this block; a failed allocation has to leave as an HRESULT,
    // since a COM caller does not expect a C++ exception.
    try {
      std::string windowsPath = plat::Utf16ToUtf8(fileName);
      std::optional<std::string> host = plat::HostPath(windowsPath.c_str());
      if (!host) return FromLastError();
      // The target must map to a host path, because Exec runs that path; the Windows form is only
      // kept beside it.
      std::optional<std::string> hostTarget = plat::HostPath(target_.c_str());
      if (!hostTarget) return FromLastError();

      plat::shell::DesktopEntryFields fields{LinkName(windowsPath), *hostTarget, target_, arguments_, description_};
      plat::fs::ReplaceOptions options;
      options.mode = kEntryMode;
      if (int err = plat::fs::ReplaceFileContents(*host, plat::shell::DesktopEntryText(fields), options); err != 0)
        return HRESULT_FROM_WIN32(plat::ErrorFromErrno(err, host->c_str()));
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

 private:
  // Shared by the three setters. An empty text is accepted and clears the field, and for the
  // target that makes Save answer E_FAIL. If the assignment runs out of memory, the old text
  // stays.
  static HRESULT Keep(std::string& field, LPCSTR text) {
    if (text == nullptr) return E_INVALIDARG;
    try {
      field = text;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  std::string target_;
  std::string arguments_;
  std::string description_;
};

}  // namespace

namespace plat::shell {

// The cast goes through IShellLinkA because the object has two IUnknown bases and a direct
// conversion would be ambiguous; a null from the nothrow new stays null.
IUnknown* NewShellLink() { return static_cast<IShellLinkA*>(new (std::nothrow) ShellLink); }

std::string DesktopEntryText(const DesktopEntryFields& fields) {
  std::string exec = QuoteExecArgument(fields.hostTarget);
  // Each argument is quoted separately: -a "b c" is split into two and written as "-a" "b c".
  for (const std::string& argument : plat::SplitCommandLine(fields.arguments)) exec += " " + QuoteExecArgument(argument);

  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + EscapeValue(fields.name) + "\n";
  // Second layer of escaping, on top of the quoting: '$' in a path is "\$" after quoting and "\\$"
  // in the file. A reader undoes the layers in the reverse order, so they must not be swapped.
  text += "Exec=" + EscapeValue(exec) + "\n";
  if (!fields.description.empty()) text += "Comment=" + EscapeValue(fields.description) + "\n";
  text += "X-Starter-Target=" + EscapeValue(fields.target) + "\n";
  text += "X-Starter-Arguments=" + EscapeValue(fields.arguments) + "\n";
  return text;
}

}  // namespace plat::shell
