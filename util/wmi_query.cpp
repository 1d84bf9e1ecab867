// WMIQuery::Execute and the handle base.
#include "util/wmi_query.h"

#include <string>

#include "platform/os/os.h"

void WMIDataHandle::Reset() {
  ResetPropertyMap();
  m_namespace.Empty();
  m_query.Empty();
}

void WMIDataHandle::ResetPropertyMap() {
  // The old entries must go first, since emplace does not replace an entry that exists.
  m_properties.clear();
  for (int i = 0; i < GetPropertyCount(); ++i) {
    CString& value = GetValueSlot(i);
    // The slot is emptied before it is copied into the map, so each property starts with an empty
    // text. Later readings go to the map entry, not to the slot.
    value.Empty();
    m_properties.emplace(GetPropertyName(i), value);
  }
}

void WMIDataHandle::ClearValues() {
  // Keeps the names, which tell ReadObject what to fetch.
  for (auto& [name, value] : m_properties) value.Empty();
}

namespace {

// Owns the COM interfaces of one query. Members start null and the destructor skips null ones, so
// it suits a query that stopped at any step.
struct QueryObjects {
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* enumerator = nullptr;

  ~QueryObjects() {
    if (services != nullptr) services->Release();
    if (locator != nullptr) locator->Release();
    if (enumerator != nullptr) enumerator->Release();
  }
};

std::u16string WideName(const CString& name) {
  // Length -1 makes the count include the NUL: "Name" gives 5 units, and the resize below cuts the
  // string back to 4.
  const int units = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (units <= 0) return std::u16string();
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), units);
  wide.resize(static_cast<std::size_t>(units - 1));
  return wide;
}

CString NarrowText(BSTR text) {
  CString out;
  if (text == nullptr || SysStringLen(text) == 0) return out;
  // A BSTR carries its own length, so the conversion is given that length and does not stop at an
  // embedded NUL.
  const int length = static_cast<int>(SysStringLen(text));
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return out;
  LPSTR buffer = out.GetBufferSetLength(bytes);
  WideCharToMultiByte(CP_ACP, 0, text, length, buffer, bytes, nullptr, nullptr);
  out.ReleaseBuffer(bytes);
  return out;
}

// The types the engine turns into text; any other leaves the text as it was.
void ConvertVariant(const VARIANT& value, CString& text) {
  switch (value.vt) {
    case VT_I2: text.Format("%d", static_cast<int>(value.iVal)); break;
    case VT_I4: text.Format("%d", static_cast<int>(value.lVal)); break;
    case VT_BSTR: text = NarrowText(value.bstrVal); break;
    case VT_I8: text.Format("%lld", static_cast<long long>(value.llVal)); break;
    default: break;
  }
}

// Fills the map's texts from one result object, then hands the whole map to the handle. A property
// that cannot be read does not stop the others.
void ReadObject(IWbemClassObject* object, WMIDataHandle& handle) {
  for (auto& [name, text] : handle.GetPropertyMap()) {
    VARIANT value;
    // Makes the variant valid to clear even when Get fails; VariantClear then frees a string that
    // Get returned.
    VariantInit(&value);
    const std::u16string wideName = WideName(name);
    if (SUCCEEDED(object->Get(wideName.c_str(), 0, &value, nullptr, nullptr))) ConvertVariant(value, text);
    VariantClear(&value);
  }
  // The answer of OnRecord is not used, so a refused record does not end the query.
  handle.OnRecord(handle.GetPropertyMap());
}

// Steps 2 to 7 of a query; the caller releases what was made.
BOOL RunQuery(WMIDataHandle& handle, QueryObjects& objects) {
  // COM security is set once per process, so a second query, or a host that has set it already,
  // gets RPC_E_TOO_LATE here.
  const HRESULT security = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                                RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  if (FAILED(security) && security != RPC_E_TOO_LATE) return FALSE;
  if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              reinterpret_cast<LPVOID*>(&objects.locator))))
    return FALSE;
  if (FAILED(objects.locator->ConnectServer(_bstr_t(handle.GetNamespace()), nullptr, nullptr, nullptr, 0, nullptr,
                                            nullptr, &objects.services)))
    return FALSE;
  // Calls through the services proxy then run under the caller's identity, which WMI needs to
  // check access.
  if (FAILED(CoSetProxyBlanket(objects.services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)))
    return FALSE;
  // Returns before the results are ready; the loop below waits for them in Next. Forward-only
  // means that the objects can be read just once.
  if (FAILED(objects.services->ExecQuery(_bstr_t("WQL"), _bstr_t(handle.GetQuery()),
                                         WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                         &objects.enumerator)))
    return FALSE;

  while (objects.enumerator != nullptr) {
    IWbemClassObject* object = nullptr;
    ULONG returned = 0;
    objects.enumerator->Next(WBEM_INFINITE, 1, &object, &returned);
    // Next hands over no object at the end of the results or on an error; both end the loop, and
    // the query still counts as run.
    if (returned == 0 || object == nullptr) break;
    ReadObject(object, handle);
    object->Release();
  }
  return TRUE;
}

}  // namespace

BOOL WMIQuery::Execute(WMIDataHandle& handle) {
  // A thread already initialized in this mode gives S_FALSE, which is a success and still needs
  // the CoUninitialize below. A thread in another mode fails here, with nothing to undo.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return FALSE;
  BOOL result = FALSE;
  {
    // The inner block makes the destructor release the interfaces before CoUninitialize, also when
    // an exception is thrown.
    QueryObjects objects;
    try {
      result = RunQuery(handle, objects);
    } catch (const _com_error&) {
      result = FALSE;  // a text could not be made into a BSTR
    }
  }
  CoUninitialize();
  return result;
}
