// The WMI-like query over the OS profile: the locator connects to a namespace, the services run
// "SELECT <properties or *> FROM <class>" (WQL), the enumerator hands out the class's objects and
// each object answers Get for its properties. Classes are looked up by name (ASCII case ignored);
// an unknown class gives an empty result. Fault points "ConnectServer", "ExecQuery", "Next" and
// "Get" (each answers WBEM_E_FAILED).
#pragma once

#include "platform/shell/com.h"

using CIMTYPE = LONG;
struct IWbemContext;

#define WBEM_S_NO_ERROR (static_cast<HRESULT>(0))
#define WBEM_S_FALSE (static_cast<HRESULT>(1))
#define WBEM_E_FAILED (static_cast<HRESULT>(0x80041001u))
#define WBEM_E_NOT_FOUND (static_cast<HRESULT>(0x80041002u))
#define WBEM_E_INVALID_PARAMETER (static_cast<HRESULT>(0x80041008u))
#define WBEM_E_INVALID_NAMESPACE (static_cast<HRESULT>(0x8004100Eu))
#define WBEM_E_INVALID_QUERY (static_cast<HRESULT>(0x80041017u))
#define WBEM_E_INVALID_QUERY_TYPE (static_cast<HRESULT>(0x80041018u))
#define WBEM_E_LOCAL_CREDENTIALS (static_cast<HRESULT>(0x80041064u))

#define WBEM_FLAG_RETURN_IMMEDIATELY 0x10
#define WBEM_FLAG_FORWARD_ONLY 0x20
#define WBEM_INFINITE (-1)

#define CIM_SINT16 2
#define CIM_SINT32 3
#define CIM_REAL64 5
#define CIM_STRING 8
#define CIM_BOOLEAN 11
#define CIM_UINT32 19
#define CIM_SINT64 20

extern const CLSID CLSID_WbemLocator;
extern const IID IID_IWbemLocator;
extern const IID IID_IWbemServices;
extern const IID IID_IEnumWbemClassObject;
extern const IID IID_IWbemClassObject;

struct IWbemClassObject : public IUnknown {
  // Flags 0; the value (VT_BSTR, VT_I2, VT_I4, VT_I8, VT_UI4, VT_R8, VT_BOOL or VT_NULL) into a
  // variant the caller clears; WBEM_E_NOT_FOUND for a property the object does not have.
  virtual HRESULT Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) = 0;

 protected:
  ~IWbemClassObject() = default;
};

struct IEnumWbemClassObject : public IUnknown {
  // Up to count objects; WBEM_S_NO_ERROR when all were handed out, WBEM_S_FALSE at the end.
  virtual HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) = 0;

 protected:
  ~IEnumWbemClassObject() = default;
};

struct IWbemServices : public IUnknown {
  // Language "WQL", flags of WBEM_FLAG_FORWARD_ONLY and WBEM_FLAG_RETURN_IMMEDIATELY only.
  virtual HRESULT ExecQuery(const BSTR language, const BSTR query, LONG flags, IWbemContext* context,
                            IEnumWbemClassObject** result) = 0;

 protected:
  ~IWbemServices() = default;
};

struct IWbemLocator : public IUnknown {
  // Namespaces "ROOT\CIMV2", "ROOT\SecurityCenter", "ROOT\SecurityCenter2" (case ignored); no
  // credentials (a local connection takes none). A profile whose WMI source is "fail" cannot be
  // connected to (WBEM_E_FAILED).
  virtual HRESULT ConnectServer(const BSTR nameSpace, const BSTR user, const BSTR password, const BSTR locale,
                                LONG securityFlags, const BSTR authority, IWbemContext* context,
                                IWbemServices** services) = 0;

 protected:
  ~IWbemLocator() = default;
};

namespace plat::os {

// A new locator (one reference) for CoCreateInstance; null when memory runs out.
IUnknown* NewWbemLocator();

}  // namespace plat::os
