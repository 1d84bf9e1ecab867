// COM basics: identifiers, IUnknown, per-thread initialisation, the process-wide security call,
// object creation for the two classes the layer serves (the shell link and the WBEM locator),
// BSTR and VARIANT with the support classes _bstr_t and _com_error.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;

inline bool operator==(const GUID& a, const GUID& b) noexcept {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) noexcept { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) noexcept { return a == b; }

#define E_NOTIMPL (static_cast<HRESULT>(0x80004001u))
#define E_NOINTERFACE (static_cast<HRESULT>(0x80004002u))
#define E_POINTER (static_cast<HRESULT>(0x80004003u))
#define CLASS_E_NOAGGREGATION (static_cast<HRESULT>(0x80040110u))
#define REGDB_E_CLASSNOTREG (static_cast<HRESULT>(0x80040154u))
#define CO_E_NOTINITIALIZED (static_cast<HRESULT>(0x800401F0u))
#define RPC_E_CHANGED_MODE (static_cast<HRESULT>(0x80010106u))
#define RPC_E_TOO_LATE (static_cast<HRESULT>(0x80010119u))
#define FACILITY_WIN32 7
#define HRESULT_FROM_WIN32(x)                                                   \
  (static_cast<DWORD>(x) == 0 ? static_cast<HRESULT>(0)                        \
                              : static_cast<HRESULT>((static_cast<DWORD>(x) & 0x0000FFFFu) | \
                                                     (FACILITY_WIN32 << 16) | 0x80000000u))

#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u
#define COINIT_DISABLE_OLE1DDE 0x4u
#define COINIT_SPEED_OVER_MEMORY 0x8u

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define RPC_C_AUTHN_NONE 0u
#define RPC_C_AUTHN_WINNT 10u
#define RPC_C_AUTHN_DEFAULT 0xFFFFFFFFu
#define RPC_C_AUTHZ_NONE 0u
#define RPC_C_AUTHN_LEVEL_DEFAULT 0u
#define RPC_C_AUTHN_LEVEL_NONE 1u
#define RPC_C_AUTHN_LEVEL_CONNECT 2u
#define RPC_C_AUTHN_LEVEL_CALL 3u
#define RPC_C_IMP_LEVEL_DEFAULT 0u
#define RPC_C_IMP_LEVEL_IDENTIFY 2u
#define RPC_C_IMP_LEVEL_IMPERSONATE 3u
#define EOAC_NONE 0u

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using PSECURITY_DESCRIPTOR = void*;
using RPC_AUTH_IDENTITY_HANDLE = void*;
struct SOLE_AUTHENTICATION_SERVICE;

// Interfaces are released, never deleted through their own type.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

extern const IID IID_IUnknown;

// Per thread: the first initialisation answers S_OK, later ones S_FALSE, each to be matched by one
// CoUninitialize; asking for another threading model than the thread has: RPC_E_CHANGED_MODE.
// Fault points "CoInitialize" and "CoInitializeEx" (E_FAIL, nothing counted).
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();

// Process-wide and once: S_OK the first time, RPC_E_TOO_LATE afterwards. Needs COM on the thread.
// Fault point "CoInitializeSecurity" (E_FAIL).
HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR descriptor, LONG authServices,
                             SOLE_AUTHENTICATION_SERVICE* services, void* reserved1, DWORD authnLevel,
                             DWORD impLevel, void* authList, DWORD capabilities, void* reserved3);

// CLSID_ShellLink (IShellLinkA, IPersistFile) and CLSID_WbemLocator (IWbemLocator) in process;
// any other class REGDB_E_CLASSNOTREG; without COM on the thread CO_E_NOTINITIALIZED. Fault point
// "CoCreateInstance" (E_FAIL, *object null).
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object);

// Accepts the proxy settings of a WBEM services object (nothing to apply in process). Fault point
// "CoSetProxyBlanket" (E_FAIL).
HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authnService, DWORD authzService, OLECHAR* principalName,
                          DWORD authnLevel, DWORD impLevel, RPC_AUTH_IDENTITY_HANDLE authInfo,
                          DWORD capabilities);

// BSTR: UTF-16 with its length kept before the first character and a terminator after the last.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_UI4 = 19,
  VT_I8 = 20,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    SHORT iVal;
    ULONG ulVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
  };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* value);
// Frees what the variant owns (its BSTR) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* value);

// The COM support library's error, thrown by value by its classes.
class _com_error {
 public:
  explicit _com_error(HRESULT result) noexcept : result_(result) {}
  HRESULT Error() const noexcept { return result_; }

 private:
  HRESULT result_;
};

// A BSTR owned by value. From UTF-8 text (the program's code page); throws _com_error
// (E_OUTOFMEMORY) when it cannot be made.
class _bstr_t {
 public:
  _bstr_t() noexcept = default;
  _bstr_t(const char* text);  // NOLINT: implicit, as the support class's
  _bstr_t(const OLECHAR* text);  // NOLINT
  _bstr_t(const _bstr_t& other);
  _bstr_t(_bstr_t&& other) noexcept;
  _bstr_t& operator=(_bstr_t other) noexcept;
  ~_bstr_t();

  operator BSTR() const noexcept { return text_; }  // NOLINT
  BSTR GetBSTR() const noexcept { return text_; }
  UINT length() const noexcept { return SysStringLen(text_); }

 private:
  BSTR text_ = nullptr;
};
