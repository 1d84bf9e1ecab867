// GetVersionExA and the WMI-like query: the default Linux profile, profiles from tests and from the
// host file, the query language, the value types, and a failure at each step.
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/textconv.h"
#include "platform/os/os.h"
#include "platform/test/com_objects.h"
#include "platform/test/faults.h"
#include "platform/test/host_file.h"
#include "platform/test/os_profile.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"

namespace {

using nlohmann::json;

// What a query delivered: per object, the properties asked for that it had, as text
// ("<vt>:<value>").
using Objects = std::vector<std::map<std::string, std::string>>;

// Puts the variant's type in front of its value, so one string comparison checks both: 268435456
// held as VT_I4 gives i4:268435456, the same number held as VT_I8 gives i8:268435456. A type
// without a case of its own comes out as its number and fails the comparison with a readable
// message. The variant is only read; clearing it stays with the caller.
std::string Describe(const VARIANT& value) {
  switch (value.vt) {
    case VT_BSTR: return "bstr:" + plat::Utf16ToUtf8(value.bstrVal);
    case VT_I2: return "i2:" + std::to_string(value.iVal);
    case VT_I4: return "i4:" + std::to_string(value.lVal);
    case VT_I8: return "i8:" + std::to_string(value.llVal);
    case VT_UI4: return "ui4:" + std::to_string(value.ulVal);
    // VARIANT_TRUE is -1, so a boolVal of 1 counts as false here.
    case VT_BOOL: return value.boolVal == VARIANT_TRUE ? "bool:true" : "bool:false";
    case VT_NULL: return "null";
    default: return "vt" + std::to_string(value.vt);
  }
}

// Brackets each test with COM start and end, then checks that the test released its objects and
// resets the platform state. Profiles and planned failures are global, so without the reset one
// test's settings would reach the next.
class OsQuery : public ::testing::Test {
 protected:
  // S_OK alone is accepted: S_FALSE would mean that COM was already initialised on this thread, so
  // an earlier CoInitializeEx was not balanced.
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  void TearDown() override {
    CoUninitialize();
    // Counted before the reset, so the number tells what the test itself left behind.
    EXPECT_EQ(plat::test::LiveComObjects(), 0);
    plat::test::Reset();
  }

  // Runs the query and reads the named properties of every object; the first failing step's
  // answer in *failed.
  Objects Run(const char* ns, const char* query, const std::vector<std::string>& names, HRESULT* failed = nullptr) {
    // One result code runs through the whole chain: each step runs only if the one before it
    // succeeded, and every way out passes the releases at the end. Objects read before a failing
    // Next stay in the answer.
    Objects objects;
    HRESULT result = S_OK;
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    IEnumWbemClassObject* enumerator = nullptr;
    result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              reinterpret_cast<void**>(&locator));
    if (SUCCEEDED(result))
      result = locator->ConnectServer(_bstr_t(ns), nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
    if (SUCCEEDED(result))
      result = services->ExecQuery(_bstr_t("WQL"), _bstr_t(query), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                   nullptr, &enumerator);
    // Entered only when ExecQuery succeeded; after any earlier failure the enumerator is still
    // null and the loop is skipped.
    while (SUCCEEDED(result)) {
      IWbemClassObject* object = nullptr;
      ULONG returned = 0;
      HRESULT next = enumerator->Next(WBEM_INFINITE, 1, &object, &returned);
      // The count decides, not the code: at the end of the objects Next answers WBEM_S_FALSE,
      // which is a success code, so result keeps its success. Only a real error replaces it.
      if (returned == 0) {
        if (FAILED(next)) result = next;
        break;
      }
      // Added before any property is read, so an object still counts when all its reads fail or
      // when no names were asked for. The reference holds for this pass because the vector does
      // not grow again until the next one.
      std::map<std::string, std::string>& properties = objects.emplace_back();
      for (const std::string& name : names) {
        VARIANT value;
        VariantInit(&value);
        // A property that cannot be read leaves no key at all, while one that exists without a
        // value is stored as "null". The tests rely on telling the two apart.
        if (SUCCEEDED(object->Get(plat::Utf8ToUtf16(name).c_str(), 0, &value, nullptr, nullptr)))
          properties[name] = Describe(value);
        // Frees the string of a VT_BSTR before the next name; after a failed Get the VariantInit
        // above keeps this call valid.
        VariantClear(&value);
      }
      object->Release();
    }
    // Released in the reverse order of creation. Each pointer is still null if its step was not
    // reached or failed.
    if (enumerator != nullptr) enumerator->Release();
    if (services != nullptr) services->Release();
    if (locator != nullptr) locator->Release();
    if (failed != nullptr) *failed = result;
    return objects;
  }

  static bool Version(OSVERSIONINFOA& info) {
    // Clears what an earlier call left, so a field reads as zero or empty unless this call filled
    // it. The size must be set after the clearing, as GetVersionExA checks it.
    info = OSVERSIONINFOA{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) != FALSE;
  }
};

TEST_F(OsQuery, TheDefaultPresentsLinuxAsWindowsTen) {
  // The expected values come from uname on the machine running the test, so nothing here depends
  // on a particular kernel.
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  const std::string release = names.release;

  OSVERSIONINFOA info;
  ASSERT_TRUE(Version(info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  // Start at zero because sscanf leaves a number alone when the release has fewer than three.
  unsigned major = 0, minor = 0, patch = 0;
  std::sscanf(names.release, "%u.%u.%u", &major, &minor, &patch);
  // A release of 6.8.12 gives 6 * 10000 + 8 * 100 + 12 = 60812. Text after the third number, such
  // as a distribution's suffix, does not count here, but the query's Version and BuildNumber below
  // carry the release string whole.
  EXPECT_EQ(info.dwBuildNumber, major * 10000 + minor * 100 + patch);
  EXPECT_NE(info.szCSDVersion[0], '\0');

  Objects objects = Run("ROOT\\CIMV2", "SELECT * FROM Win32_OperatingSystem",
                        {"Version", "Caption", "BuildNumber", "OSArchitecture", "CSDVersion", "ProductType"});
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]["Version"], "bstr:10.0." + release);
  // Both sources must tell the same name: the version record carries it in the service pack field,
  // the query in Caption.
  EXPECT_EQ(objects[0]["Caption"], std::string("bstr:") + info.szCSDVersion);
  EXPECT_EQ(objects[0]["BuildNumber"], "bstr:" + release);
  EXPECT_EQ(objects[0]["CSDVersion"], "null");
  // CSDVersion exists with a null value, ProductType does not exist. This asks count because
  // operator[] would insert an empty entry for a missing key.
  EXPECT_EQ(objects[0].count("ProductType"), 0u);
  // Machine names such as x86_64 and aarch64 contain "64"; i686 does not and is expected as
  // 32-bit.
  const std::string bits = std::string(names.machine).find("64") != std::string::npos ? "64-bit" : "32-bit";
  EXPECT_EQ(objects[0]["OSArchitecture"], "bstr:" + bits);

  EXPECT_TRUE(Run("ROOT\\SecurityCenter2", "SELECT * FROM AntiVirusProduct", {"displayName"}).empty());
  EXPECT_TRUE(Run("root\\cimv2", "select Caption from Win32_VideoController", {"Caption"}).empty());
}

TEST_F(OsQuery, ATestProfileReplacesVersionAndClasses) {
  // Shows how JSON values become variants: a plain string is a BSTR, a plain number an I4, null a
  // VT_NULL, and an object with one key names the type itself. 8589934592 is 2 to the power of 33
  // and does not fit an I4, so it is given as i8; 4294967295 is the largest ui4.
  ASSERT_TRUE(plat::test::SetOsProfile(json::parse(R"({
      "version": {"platform": 2, "major": 6, "minor": 1, "build": 7601, "csd": "Service Pack 1"},
      "wmi": {"Win32_VideoController": [
                {"Caption": " A ", "AdapterRAM": 268435456, "VideoProcessor": null},
                {"Caption": "B", "AdapterRAM": {"i8": 8589934592}, "Flag": {"bool": true},
                 "Small": {"i2": -5}, "Unsigned": {"ui4": 4294967295}}]}})")));
  OSVERSIONINFOA info;
  ASSERT_TRUE(Version(info));
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  EXPECT_EQ(info.dwBuildNumber, 7601u);
  EXPECT_STREQ(info.szCSDVersion, "Service Pack 1");

  Objects objects = Run("ROOT\\CIMV2", "SELECT * FROM Win32_VideoController",
                        {"Caption", "AdapterRAM", "VideoProcessor", "Flag", "Small", "Unsigned", "Missing"});
  ASSERT_EQ(objects.size(), 2u);
  // Comparing the whole map also proves what is absent: the first object has no Flag, Small,
  // Unsigned or Missing, though all were asked for. The spaces around A are kept.
  EXPECT_EQ(objects[0], (std::map<std::string, std::string>{
                            {"Caption", "bstr: A "}, {"AdapterRAM", "i4:268435456"}, {"VideoProcessor", "null"}}));
  EXPECT_EQ(objects[1], (std::map<std::string, std::string>{{"Caption", "bstr:B"},
                                                            {"AdapterRAM", "i8:8589934592"},
                                                            {"Flag", "bool:true"},
                                                            {"Small", "i2:-5"},
                                                            {"Unsigned", "ui4:4294967295"}}));
  // Classes the profile does not name keep the default's objects.
  EXPECT_EQ(Run("ROOT\\CIMV2", "SELECT Version FROM Win32_OperatingSystem", {"Version"}).size(), 1u);
}

TEST_F(OsQuery, TheHostFileProfile) {
  testsupport::TempDir dir("host");
  const std::string path = (dir / "host.json").string();
  // In the host file the profile sits under "os"; SetOsProfile takes the same content without that
  // outer key.
  testsupport::WriteFile(path, R"({"os": {"version": {"platform": 1, "major": 4, "minor": 90},
      "wmi": {"Win32_OperatingSystem": [{"Version": "6.1.7601", "Caption": "X"}]}}})");
  std::string error;
  ASSERT_TRUE(plat::host::Load(path.c_str(), &error)) << error;
  OSVERSIONINFOA info;
  ASSERT_TRUE(Version(info));
  EXPECT_EQ(info.dwPlatformId, 1u);
  EXPECT_EQ(info.dwMajorVersion, 4u);
  // The file gives neither build nor csd, and they read as 0 and empty. Both may be left out,
  // unlike minor, whose absence is refused in MalformedProfilesAreRefused.
  EXPECT_EQ(info.dwBuildNumber, 0u);
  EXPECT_STREQ(info.szCSDVersion, "");
  Objects objects = Run("ROOT\\CIMV2", "SELECT * FROM Win32_OperatingSystem", {"Version", "Caption", "BuildNumber"});
  // BuildNumber is missing although the default object has one: naming a class replaces its
  // objects whole, with no merging of single properties.
  EXPECT_EQ(objects, (Objects{{{"Version", "bstr:6.1.7601"}, {"Caption", "bstr:X"}}}));

  // A test's profile comes before the host file's.
  ASSERT_TRUE(plat::test::SetOsProfile(json::parse(R"({"version": "fail"})")));
  // The word "fail" in place of a version record makes GetVersionExA itself fail.
  EXPECT_FALSE(Version(info));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
}

TEST_F(OsQuery, AMalformedHostProfileFailsBothSources) {
  testsupport::TempDir dir("host");
  const std::string path = (dir / "host.json").string();
  testsupport::WriteFile(path, R"({"os": {"version": {"platform": 2, "major": "ten", "minor": 0}}})");
  std::string error;
  // Loading succeeds despite the word where a number belongs; the bad value shows only when the
  // profile is used.
  ASSERT_TRUE(plat::host::Load(path.c_str(), &error)) << error;
  OSVERSIONINFOA info;
  EXPECT_FALSE(Version(info));
  HRESULT failed = S_OK;
  EXPECT_TRUE(Run("ROOT\\CIMV2", "SELECT * FROM Win32_OperatingSystem", {"Version"}, &failed).empty());
  // The query fails as well, though the mistake is in the version part and the file has no "wmi"
  // part: one bad value spoils the profile for both sources.
  EXPECT_EQ(failed, WBEM_E_FAILED);
}

TEST_F(OsQuery, EitherSourceCanFail) {
  ASSERT_TRUE(plat::test::SetOsProfile(json::parse(R"({"wmi": "fail"})")));
  OSVERSIONINFOA info;
  // Only the query was told to fail, so the version still comes from the default.
  EXPECT_TRUE(Version(info));
  HRESULT failed = S_OK;
  EXPECT_TRUE(Run("ROOT\\CIMV2", "SELECT * FROM Win32_OperatingSystem", {"Version"}, &failed).empty());
  EXPECT_EQ(failed, WBEM_E_FAILED);

  info = OSVERSIONINFOA{};
  // OSVERSIONINFOA is 148 bytes, five 32-bit fields and 128 characters; 156 is the size of
  // OSVERSIONINFOEXA.
  info.dwOSVersionInfoSize = 156;  // the extended record is not offered
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(OsQuery, MalformedProfilesAreRefused) {
  // Each text is valid JSON with one thing wrong in the profile: a missing number, a negative one,
  // an unknown key, a word other than "fail", an object where a list belongs, a list as a value,
  // 40000 beyond the i2 limit of 32767, an unknown type name, and an unknown section.
  const char* const cases[] = {
      R"({"version": {"platform": 2, "major": 6}})",
      R"({"version": {"platform": 2, "major": 6, "minor": -1}})",
      R"({"version": {"platform": 2, "major": 6, "minor": 1, "sp": 1}})",
      R"({"version": "broken"})",
      R"({"wmi": {"Win32_OperatingSystem": {"Version": "6.1"}}})",
      R"({"wmi": {"Win32_OperatingSystem": [{"Version": [6, 1]}]}})",
      R"({"wmi": {"Win32_OperatingSystem": [{"Version": {"i2": 40000}}]}})",
      R"({"wmi": {"Win32_OperatingSystem": [{"Version": {"u8": 1}}]}})",
      R"({"screen": [1, 2]})",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(plat::test::SetOsProfile(json::parse(text), &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  OSVERSIONINFOA info;
  ASSERT_TRUE(Version(info));
  EXPECT_EQ(info.dwMajorVersion, 10u);  // nothing was applied
}

TEST_F(OsQuery, TheQueryLanguage) {
  HRESULT failed = S_OK;
  // Keywords and class names match in either case, and extra spaces do not matter. An unknown
  // class is no error and just has no objects, while WHERE, an empty property list and a trailing
  // comma are refused. The unknown namespace already fails at ConnectServer, before its query is
  // looked at.
  struct Case {
    const char* ns;
    const char* query;
    HRESULT answer;
  } const cases[] = {
      {"ROOT\\CIMV2", "SELECT * FROM Win32_OperatingSystem", S_OK},
      {"ROOT\\CIMV2", "  select  Version , Caption from win32_operatingsystem  ", S_OK},
      {"ROOT\\CIMV2", "SELECT * FROM Win32_Nothing", S_OK},
      {"ROOT\\CIMV2", "SELECT * FROM Win32_OperatingSystem WHERE Version = 1", WBEM_E_INVALID_QUERY},
      {"ROOT\\CIMV2", "SELECT FROM Win32_OperatingSystem", WBEM_E_INVALID_QUERY},
      {"ROOT\\CIMV2", "SELECT Version, FROM Win32_OperatingSystem", WBEM_E_INVALID_QUERY},
      {"ROOT\\Other", "SELECT * FROM Win32_OperatingSystem", WBEM_E_INVALID_NAMESPACE},
  };
  for (const Case& c : cases) {
    // No names are passed because only the answer counts here; Run overwrites failed on every
    // pass.
    Run(c.ns, c.query, {}, &failed);
    EXPECT_EQ(failed, c.answer) << c.query;
  }
  // Only the properties asked for are there.
  Objects objects = Run("ROOT\\CIMV2", "SELECT Version FROM Win32_OperatingSystem", {"Version", "Caption"});
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].count("Version"), 1u);
  EXPECT_EQ(objects[0].count("Caption"), 0u);
  EXPECT_TRUE(Run("ROOT\\CIMV2", "SELECT * FROM Win32_Nothing", {"Version"}).empty());
}

TEST_F(OsQuery, ServicesRefuseOtherLanguagesAndFlags) {
  // Calls the interfaces directly, because Run fixes the language, the flags and the number of
  // objects per Next.
  IWbemLocator* locator = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                             reinterpret_cast<void**>(&locator)),
            S_OK);
  IWbemServices* services = nullptr;
  // Credentials are refused on a local connection; the same call without a user succeeds next.
  EXPECT_EQ(locator->ConnectServer(_bstr_t("ROOT\\CIMV2"), _bstr_t("user"), nullptr, nullptr, 0, nullptr, nullptr,
                                   &services),
            WBEM_E_LOCAL_CREDENTIALS);
  ASSERT_EQ(locator->ConnectServer(_bstr_t("ROOT\\CIMV2"), nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services),
            S_OK);
  IEnumWbemClassObject* enumerator = nullptr;
  EXPECT_EQ(services->ExecQuery(_bstr_t("SQL"), _bstr_t("SELECT * FROM Win32_OperatingSystem"), 0, nullptr, &enumerator),
            WBEM_E_INVALID_QUERY_TYPE);
  EXPECT_EQ(services->ExecQuery(_bstr_t("WQL"), _bstr_t("SELECT * FROM Win32_OperatingSystem"), 0x40000, nullptr,
                                &enumerator),
            WBEM_E_INVALID_PARAMETER);
  // The language name matches in either case, unlike "SQL" above, which is refused whatever the
  // query says.
  ASSERT_EQ(services->ExecQuery(_bstr_t("wql"), _bstr_t("SELECT * FROM Win32_OperatingSystem"), 0, nullptr, &enumerator),
            S_OK);
  IWbemClassObject* objects[3] = {};
  ULONG returned = 0;
  // Three objects asked for, one there: WBEM_S_FALSE says fewer came than were requested, not that
  // none did. A caller has to look at returned, as Run does.
  EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 3, objects, &returned), WBEM_S_FALSE);
  ASSERT_EQ(returned, 1u);
  VARIANT value;
  VariantInit(&value);
  // The flags argument of Get must be 0.
  EXPECT_EQ(objects[0]->Get(u"Version", 1, &value, nullptr, nullptr), WBEM_E_INVALID_PARAMETER);
  EXPECT_EQ(objects[0]->Get(u"NoSuchProperty", 0, &value, nullptr, nullptr), WBEM_E_NOT_FOUND);
  CIMTYPE type = 0;
  // Property names match in either case too. The CIM type is reported apart from the variant's:
  // CIM_STRING beside VT_BSTR.
  EXPECT_EQ(objects[0]->Get(u"version", 0, &value, &type, nullptr), WBEM_S_NO_ERROR);
  EXPECT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(type, CIM_STRING);
  VariantClear(&value);
  objects[0]->Release();
  // The same code as before, now with a count of 0: the only object has been handed out.
  EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 1, objects, &returned), WBEM_S_FALSE);
  EXPECT_EQ(returned, 0u);
  enumerator->Release();
  services->Release();
  locator->Release();
}

TEST_F(OsQuery, AFailureAtEachStep) {
  // The points are the calls Run makes, in its order, so each pass stops one step later and has
  // more objects to release.
  struct Case {
    const char* point;
    HRESULT answer;
  } const cases[] = {
      {"CoCreateInstance", E_FAIL},
      {"ConnectServer", WBEM_E_FAILED},
      {"ExecQuery", WBEM_E_FAILED},
      {"Next", WBEM_E_FAILED},
  };
  for (const Case& c : cases) {
    // Drops what the pass before planned, so exactly one step can fail in this one.
    plat::test::Reset();
    plat::test::Fail(c.point);
    HRESULT failed = S_OK;
    EXPECT_TRUE(Run("ROOT\\CIMV2", "SELECT * FROM Win32_OperatingSystem", {"Version"}, &failed).empty()) << c.point;
    EXPECT_EQ(failed, c.answer) << c.point;
    // TearDown checks this as well, but here a leak is reported with the step that caused it.
    EXPECT_EQ(plat::test::LiveComObjects(), 0) << c.point;
  }
  plat::test::Reset();
  // The planned failure is used up by one call. Run reads the names in the order given, so Version
  // meets it and Caption does not.
  plat::test::Fail("Get");
  Objects objects = Run("ROOT\\CIMV2", "SELECT * FROM Win32_OperatingSystem", {"Version", "Caption"});
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].count("Version"), 0u);  // the first read failed, the second did not
  EXPECT_EQ(objects[0].count("Caption"), 1u);
}

}  // namespace
