// The locator, services, enumerator and class objects of the WMI-like query.
#include "platform/os/wmi.h"

#include <cctype>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/fault.h"
#include "platform/base/textconv.h"
#include "platform/os/profile.h"
#include "platform/shell/com_object.h"

// Answers a small part of the WMI COM interfaces from the OS profile. Control runs down a chain:
// the locator's ConnectServer takes a snapshot of the profile's classes, ExecQuery parses the
// query and picks a class from it, the enumerator hands out its objects, and Get turns a stored
// property into a VARIANT. The snapshot is shared and constant, and each later link holds a
// reference to it, so a caller may release the earlier ones first. Methods that can allocate by
// throwing turn bad_alloc into E_OUTOFMEMORY, as no exception may cross a COM call.
const CLSID CLSID_WbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IWbemServices = {0x9556DC99, 0x828C, 0x11CF, {0xA3, 0x7E, 0x00, 0xAA, 0x00, 0x32, 0x40, 0xC7}};
const IID IID_IEnumWbemClassObject = {0x027947E1, 0xD731, 0x11CE, {0xA3, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_IWbemClassObject = {0xDC12A681, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

namespace {

using plat::os::ClassObject;
using plat::os::PropertyValue;
using Classes = std::map<std::string, std::vector<ClassObject>, plat::os::NoCaseLess>;

// Other bits are refused by ExecQuery. These two change nothing in how it runs, since the results
// are already in memory.
constexpr LONG kKnownQueryFlags = WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds only A-Z, like NoCaseLess, so names match the same way here and in the class map.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Null becomes empty text, which then fails as a wrong language, query or namespace without a
// check of its own.
std::string Narrow(const OLECHAR* text) { return text != nullptr ? plat::Utf16ToUtf8(text) : std::string(); }

// "SELECT <* or names> FROM <class>": the class and the names (empty: every property).
struct Query {
  std::string className;
  std::vector<std::string> properties;
};

// Reads the text once from left to right. It only views the text, which must outlive the reader,
// and the position never goes back, so one reader serves one Read.
class QueryReader {
 public:
  explicit QueryReader(std::string_view text) : text_(text) {}

  // "SELECT Caption, Version FROM Win32_OperatingSystem" gives two names and the class; with * the
  // list stays empty. In "SELECT FROM X" the word FROM is taken as a property name, X is then not
  // the keyword, and the query is refused.
  std::optional<Query> Read() {
    Query query;
    if (!Keyword("select")) return std::nullopt;
    SkipBlanks();
    if (At('*')) {
      ++at_;
    } else {
      while (true) {
        std::string name = Identifier();
        if (name.empty()) return std::nullopt;
        query.properties.push_back(std::move(name));
        SkipBlanks();
        if (!At(',')) break;
        ++at_;
      }
    }
    if (!Keyword("from")) return std::nullopt;
    query.className = Identifier();
    SkipBlanks();
    // Everything must be used up, so a WHERE clause or a closing semicolon makes the query invalid
    // and is not silently ignored.
    if (query.className.empty() || at_ != text_.size()) return std::nullopt;
    return query;
  }

 private:
  bool At(char c) const { return at_ < text_.size() && text_[at_] == c; }
  void SkipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
      ++at_;
  }
  // Returns empty text when the next character is no letter, digit or underscore; only the blanks
  // before it are consumed then.
  std::string Identifier() {
    SkipBlanks();
    std::size_t start = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) ++at_;
    return std::string(text_.substr(start, at_ - start));
  }
  // Takes a whole word, so "selected" does not pass for "select". The word is consumed even when
  // it differs, so a caller must give up on false.
  bool Keyword(std::string_view word) { return EqualsNoCase(Identifier(), word); }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Either output may be null. The value is built in a local and stored at the end, so running out
// of memory leaves both outputs untouched.
HRESULT Fill(const PropertyValue& property, VARIANT* value, CIMTYPE* type) {
  VARIANT made;
  VariantInit(&made);
  CIMTYPE cim = CIM_STRING;
  switch (property.type) {
    case VT_BSTR:
      made.vt = VT_BSTR;
      // The string is allocated only when someone will receive it; otherwise nobody would free it.
      if (value != nullptr) {
        std::u16string wide = plat::Utf8ToUtf16(property.text);
        made.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (made.bstrVal == nullptr) return E_OUTOFMEMORY;
      }
      break;
    case VT_I2:
      cim = CIM_SINT16;
      made.vt = VT_I2;
      made.iVal = static_cast<SHORT>(property.number);
      break;
    case VT_I4:
      cim = CIM_SINT32;
      made.vt = VT_I4;
      made.lVal = static_cast<LONG>(property.number);
      break;
    case VT_I8:
      cim = CIM_SINT64;
      made.vt = VT_I8;
      made.llVal = property.number;
      break;
    case VT_UI4:
      cim = CIM_UINT32;
      made.vt = VT_UI4;
      made.ulVal = static_cast<ULONG>(property.number);
      break;
    case VT_R8:
      cim = CIM_REAL64;
      made.vt = VT_R8;
      made.dblVal = property.real;
      break;
    case VT_BOOL:
      cim = CIM_BOOLEAN;
      made.vt = VT_BOOL;
      made.boolVal = property.flag ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    // A null property, and a type not listed above, is given as VT_NULL with the type CIM_STRING.
    default:
      made.vt = VT_NULL;
      break;
  }
  if (type != nullptr) *type = cim;
  // Overwrites without clearing, so a string the caller still had in the VARIANT would leak. The
  // new string belongs to the caller.
  if (value != nullptr) *value = made;
  return WBEM_S_NO_ERROR;
}

// One result row. It refers to the row inside the shared snapshot and copies no properties.
class WbemObject final : public plat::com::Object<IWbemClassObject> {
 public:
  WbemObject(std::shared_ptr<const Classes> classes, const ClassObject& object,
             std::shared_ptr<const std::vector<std::string>> selected)
      : classes_(std::move(classes)), object_(object), selected_(std::move(selected)) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IWbemClassObject) return plat::com::Hand<IWbemClassObject>(this, object);
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) override {
    // The fault check comes before the argument checks, so a forced failure wins over a bad
    // argument.
    if (plat::fault::Hit("Get")) return WBEM_E_FAILED;
    if (name == nullptr || flags != 0) return WBEM_E_INVALID_PARAMETER;
    try {
      std::string wanted = Narrow(name);
      // An empty list stands for SELECT *. Otherwise a property left out of the query is not
      // found, even though the row holds it.
      if (!selected_->empty()) {
        bool listed = false;
        for (const std::string& property : *selected_) listed = listed || EqualsNoCase(property, wanted);
        if (!listed) return WBEM_E_NOT_FOUND;
      }
      // The first match wins if a row has names that differ only in case.
      for (const auto& [property, stored] : object_) {
        if (!EqualsNoCase(property, wanted)) continue;
        if (flavor != nullptr) *flavor = 0;
        return Fill(stored, value, type);
      }
      return WBEM_E_NOT_FOUND;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

 private:
  std::shared_ptr<const Classes> classes_;  // keeps object_ alive
  const ClassObject& object_;
  std::shared_ptr<const std::vector<std::string>> selected_;
};

// Walks forward through one class's objects. The selected names are moved into one shared list,
// which the rows made here use together.
class WbemEnumerator final : public plat::com::Object<IEnumWbemClassObject> {
 public:
  WbemEnumerator(std::shared_ptr<const Classes> classes, const std::vector<ClassObject>* objects,
                 std::vector<std::string> selected)
      : classes_(std::move(classes)),
        objects_(objects),
        selected_(std::make_shared<const std::vector<std::string>>(std::move(selected))) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumWbemClassObject) return plat::com::Hand<IEnumWbemClassObject>(this, object);
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) override {
    // Cleared before the checks, so a count pointer that is given reads 0 after a refused call.
    if (returned != nullptr) *returned = 0;
    if (plat::fault::Hit("Next")) return WBEM_E_FAILED;
    if (objects == nullptr || returned == nullptr || timeout < WBEM_INFINITE) return WBEM_E_INVALID_PARAMETER;
    std::size_t available = objects_ != nullptr ? objects_->size() : 0;
    // With one object and a count of 5, the first call returns one object and WBEM_S_FALSE, and
    // the next returns none with the same status. The timeout is never waited for.
    while (*returned < count && next_ < available) {
      auto* made = new (std::nothrow) WbemObject(classes_, (*objects_)[next_], selected_);
      // Objects already stored stay counted in *returned, and the caller has to release them.
      if (made == nullptr) return E_OUTOFMEMORY;
      objects[(*returned)++] = made;
      ++next_;
    }
    return *returned == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
  }

 private:
  std::shared_ptr<const Classes> classes_;
  const std::vector<ClassObject>* objects_;  // inside classes_; null for an unknown class
  std::shared_ptr<const std::vector<std::string>> selected_;
  std::size_t next_ = 0;
};

// Holds the snapshot taken at connection, so a profile changed later shows only after a new
// ConnectServer.
class WbemServices final : public plat::com::Object<IWbemServices> {
 public:
  explicit WbemServices(std::shared_ptr<const Classes> classes) : classes_(std::move(classes)) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IWbemServices) return plat::com::Hand<IWbemServices>(this, object);
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT ExecQuery(const BSTR language, const BSTR query, LONG flags, IWbemContext*,
                    IEnumWbemClassObject** result) override {
    if (result != nullptr) *result = nullptr;
    if (plat::fault::Hit("ExecQuery")) return WBEM_E_FAILED;
    if (result == nullptr || (flags & ~kKnownQueryFlags) != 0) return WBEM_E_INVALID_PARAMETER;
    try {
      if (!EqualsNoCase(Narrow(language), "WQL")) return WBEM_E_INVALID_QUERY_TYPE;
      std::string text = Narrow(query);
      // The parsed query owns copies of its names, so it does not depend on text.
      std::optional<Query> parsed = QueryReader(text).Read();
      if (!parsed) return WBEM_E_INVALID_QUERY;
      auto found = classes_->find(parsed->className);
      // An unknown class is no error: the null pointer makes an enumerator without results, just
      // as a class with an empty list does.
      const std::vector<ClassObject>* objects = found != classes_->end() ? &found->second : nullptr;
      auto* made = new (std::nothrow) WbemEnumerator(classes_, objects, std::move(parsed->properties));
      if (made == nullptr) return E_OUTOFMEMORY;
      *result = made;
      return WBEM_S_NO_ERROR;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

 private:
  std::shared_ptr<const Classes> classes_;
};

class WbemLocator final : public plat::com::Object<IWbemLocator> {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IWbemLocator) return plat::com::Hand<IWbemLocator>(this, object);
    *object = nullptr;
    return E_NOINTERFACE;
  }

  // The locale and the context are ignored. Any user, password or authority is refused, even an
  // empty string, because only null passes.
  HRESULT ConnectServer(const BSTR nameSpace, const BSTR user, const BSTR password, const BSTR, LONG securityFlags,
                        const BSTR authority, IWbemContext*, IWbemServices** services) override {
    if (services != nullptr) *services = nullptr;
    if (plat::fault::Hit("ConnectServer")) return WBEM_E_FAILED;
    if (services == nullptr || securityFlags != 0) return WBEM_E_INVALID_PARAMETER;
    if (user != nullptr || password != nullptr || authority != nullptr) return WBEM_E_LOCAL_CREDENTIALS;
    try {
      std::string name = Narrow(nameSpace);
      // The three namespaces, in any case of letters, lead to the same classes, so
      // AntiVirusProduct can be queried through ROOT\CIMV2 too.
      if (!EqualsNoCase(name, "ROOT\\CIMV2") && !EqualsNoCase(name, "ROOT\\SecurityCenter") &&
          !EqualsNoCase(name, "ROOT\\SecurityCenter2"))
        return WBEM_E_INVALID_NAMESPACE;
      plat::os::Profile profile = plat::os::CurrentProfile();
      if (!profile.classes) return WBEM_E_FAILED;
      // The profile is this call's own copy, so its map can be moved out without touching the one
      // in force.
      auto classes = std::make_shared<const Classes>(std::move(*profile.classes));
      auto* made = new (std::nothrow) WbemServices(std::move(classes));
      if (made == nullptr) return E_OUTOFMEMORY;
      *services = made;
      return WBEM_S_NO_ERROR;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
};

}  // namespace

namespace plat::os {

// Null when memory runs out; otherwise the caller owns the locator.
IUnknown* NewWbemLocator() { return new (std::nothrow) WbemLocator; }

}  // namespace plat::os
