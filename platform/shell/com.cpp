// COM initialisation, security, object creation, BSTR, VARIANT and the support classes.
#include "platform/shell/com.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/base/fault.h"
#include "platform/base/reset.h"
#include "platform/base/textconv.h"
#include "platform/os/wmi.h"
#include "platform/shell/com_object.h"
#include "platform/shell/shell_link.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// COINIT_MULTITHREADED is 0, so it needs no bit here: a thread asks for it by leaving
// COINIT_APARTMENTTHREADED out.
constexpr DWORD kKnownCoInitFlags = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

struct ThreadCom {
  // Successful initialisations of this thread that CoUninitialize has not yet undone.
  int count = 0;
  // Has meaning only while count is above 0.
  bool apartment = false;
};
thread_local ThreadCom t_com;

std::atomic<int> g_liveObjects{0};
std::atomic<bool> g_securitySet{false};

// A test reset lets the next security call be the process's first again; the threads' own
// initialisations stay theirs to undo.
void ResetCom() { g_securitySet = false; }

void RegisterReset() {
  static const bool registered = [] {
    plat::detail::AddResetHook(&ResetCom);
    return true;
  }();
  (void)registered;
}

HRESULT Initialize(DWORD coInit) {
  RegisterReset();
  if ((coInit & ~kKnownCoInitFlags) != 0) return E_INVALIDARG;
  bool apartment = (coInit & COINIT_APARTMENTTHREADED) != 0;
  // Checked before the increment, so a refused call is not counted and must not be matched by
  // CoUninitialize. After CoInitialize, CoInitializeEx with COINIT_MULTITHREADED is refused and
  // count stays 1.
  if (t_com.count > 0 && t_com.apartment != apartment) return RPC_E_CHANGED_MODE;
  // The model is stored only when count goes from 0 to 1, so a thread that has undone all its
  // initialisations may choose the other model next time.
  if (t_com.count++ == 0) {
    t_com.apartment = apartment;
    return S_OK;
  }
  return S_FALSE;
}

}  // namespace

namespace plat::com {

void ObjectMade() noexcept { ++g_liveObjects; }
void ObjectGone() noexcept { --g_liveObjects; }
int LiveObjects() noexcept { return g_liveObjects.load(); }
bool InitializedOnThread() noexcept { return t_com.count > 0; }

}  // namespace plat::com

HRESULT CoInitialize(LPVOID) {
  if (plat::fault::Hit("CoInitialize")) return E_FAIL;
  return Initialize(COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
  if (plat::fault::Hit("CoInitializeEx")) return E_FAIL;
  return Initialize(coInit);
}

void CoUninitialize() {
  // Surplus calls are ignored; a negative count would make a later initialisation miss the 0 that
  // stores the model.
  if (t_com.count > 0) --t_com.count;
}

HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR, LONG, SOLE_AUTHENTICATION_SERVICE*, void*, DWORD, DWORD, void*,
                             DWORD, void*) {
  RegisterReset();
  if (!plat::com::InitializedOnThread()) return CO_E_NOTINITIALIZED;
  if (plat::fault::Hit("CoInitializeSecurity")) return E_FAIL;
  bool expected = false;
  // The exchange lets one of several racing threads win. The failures above come first, so they do
  // not use up the single success.
  return g_securitySet.compare_exchange_strong(expected, true) ? S_OK : RPC_E_TOO_LATE;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (plat::fault::Hit("CoCreateInstance")) return E_FAIL;
  if (!plat::com::InitializedOnThread()) return CO_E_NOTINITIALIZED;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  // Only the in-process bit counts: CLSCTX_ALL passes, CLSCTX_LOCAL_SERVER (0x4) alone does not.
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;

  IUnknown* made = nullptr;
  if (clsid == CLSID_ShellLink)
    made = plat::shell::NewShellLink();
  else if (clsid == CLSID_WbemLocator)
    made = plat::os::NewWbemLocator();
  else
    return REGDB_E_CLASSNOTREG;
  if (made == nullptr) return E_OUTOFMEMORY;
  // The object is born with one reference and a successful query adds the caller's. The Release
  // below drops the first, so the caller ends with one, or the object is deleted when the query
  // failed.
  HRESULT result = made->QueryInterface(iid, object);
  made->Release();
  return result;
}

HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD, DWORD, OLECHAR*, DWORD, DWORD, RPC_AUTH_IDENTITY_HANDLE, DWORD) {
  if (proxy == nullptr) return E_INVALIDARG;
  if (plat::fault::Hit("CoSetProxyBlanket")) return E_FAIL;
  return S_OK;
}

// A BSTR is a block holding the byte length, then the characters and a terminator; the pointer
// handed out points at the first character.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
  if (bytes > 0x7FFFFFF0u) return nullptr;
  // For "ab" this is 4 + 4 + 2 = 10 bytes: the prefix holds 4, and the returned pointer lies 4
  // bytes into the block.
  auto* block = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  block[0] = static_cast<std::uint32_t>(bytes);
  auto* chars = reinterpret_cast<OLECHAR*>(block + 1);
  // A null text gives length zero characters to be filled in later. A given text is copied by
  // length, so embedded zeros survive.
  if (text != nullptr)
    std::memcpy(chars, text, bytes);
  else
    std::memset(chars, 0, bytes);
  chars[length] = 0;
  return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  UINT length = 0;
  while (text[length] != 0) ++length;
  return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
  // Steps back over the prefix to the address malloc returned, so only pointers from the two
  // allocators above may come here.
  if (text != nullptr) std::free(reinterpret_cast<std::uint32_t*>(text) - 1);
}

UINT SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  return reinterpret_cast<const std::uint32_t*>(text)[-1] / sizeof(OLECHAR);
}

void VariantInit(VARIANT* value) {
  if (value == nullptr) return;
  // Overwrites without freeing, so it suits fresh storage; a variant that already owns a BSTR
  // needs VariantClear.
  std::memset(value, 0, sizeof *value);
  value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value) {
  if (value == nullptr) return E_INVALIDARG;
  // Other types own nothing here. The reset that follows drops the freed pointer, so clearing
  // twice frees once.
  if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
  VariantInit(value);
  return S_OK;
}

_bstr_t::_bstr_t(const char* text) {
  if (text == nullptr) return;
  std::u16string wide;
  try {
    wide = plat::Utf8ToUtf16(text);
  } catch (const std::bad_alloc&) {
    // Callers then have one exception type to catch, whether the conversion or the BSTR allocation
    // ran out of memory.
    throw _com_error(E_OUTOFMEMORY);
  }
  text_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (text_ == nullptr) throw _com_error(E_OUTOFMEMORY);
}

_bstr_t::_bstr_t(const OLECHAR* text) {
  if (text == nullptr) return;
  text_ = SysAllocString(text);
  if (text_ == nullptr) throw _com_error(E_OUTOFMEMORY);
}

_bstr_t::_bstr_t(const _bstr_t& other) {
  if (other.text_ == nullptr) return;
  // Copies by stored length; SysAllocString would cut the text at an embedded zero.
  text_ = SysAllocStringLen(other.text_, other.length());
  if (text_ == nullptr) throw _com_error(E_OUTOFMEMORY);
}

_bstr_t::_bstr_t(_bstr_t&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }

// The argument is copied or moved before the body runs, so a failed copy leaves this object
// unchanged. After the swap, the parameter's destructor frees the old text.
_bstr_t& _bstr_t::operator=(_bstr_t other) noexcept {
  std::swap(text_, other.text_);
  return *this;
}

_bstr_t::~_bstr_t() { SysFreeString(text_); }
