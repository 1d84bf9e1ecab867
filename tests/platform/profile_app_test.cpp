// The framework's profile on the registry: HKCU\Software\<registry key>\<profile name>\<section>.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/profile/app_profile.h"
#include "platform/profile/registry_calls.h"
#include "platform/profile/registry_store.h"
#include "platform/test/reset.h"

namespace {

constexpr const char* kVendor = "BRELSTONE";
constexpr const char* kProduct = "Kardena Online HD";

class AppProfile : public ::testing::Test {
 protected:
  // Removes the whole directory that holds the store, so each test starts with an empty registry,
  // whatever the one before it wrote.
  void SetUp() override { std::filesystem::remove_all(std::filesystem::path(plat::registry::StorePath()).parent_path()); }
  void TearDown() override { plat::test::Reset(); }
};

TEST_F(AppProfile, ReadsGiveDefaultsAndCreateNoKeys) {
  EXPECT_STREQ(plat::profile::GetString(kVendor, kProduct, "Login", "Server", "none"), "none");
  // The negative default passes through the unsigned return type, so it is compared in its wrapped
  // form, 4294967293.
  EXPECT_EQ(plat::profile::GetInt(kVendor, kProduct, "Main", "N", -3), static_cast<UINT>(-3));
  // Starts from values that are neither null nor zero, to prove that a failed read resets both.
  // The pointer is never followed.
  BYTE* data = reinterpret_cast<BYTE*>(1);
  UINT bytes = 9;
  EXPECT_FALSE(plat::profile::GetBinary(kVendor, kProduct, "Main", "PL", &data, &bytes));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(bytes, 0u);
  EXPECT_FALSE(std::filesystem::exists(plat::registry::StorePath()));
}

TEST_F(AppProfile, WritesRoundTripOnTheProfileKey) {
  ASSERT_TRUE(plat::profile::WriteString(kVendor, kProduct, "Login", "Server", "login.example:9070"));
  ASSERT_TRUE(plat::profile::WriteInt(kVendor, kProduct, "Main", "Count", -7));
  BYTE blob[] = {0, 1, 2, 0xFF};
  ASSERT_TRUE(plat::profile::WriteBinary(kVendor, kProduct, "Main", "PL", blob, sizeof blob));

  // Written as "Login" and "Server" but read in another case: section and entry names are matched
  // without regard to it.
  EXPECT_STREQ(plat::profile::GetString(kVendor, kProduct, "login", "SERVER", ""), "login.example:9070");
  EXPECT_EQ(static_cast<int>(plat::profile::GetInt(kVendor, kProduct, "Main", "Count", 0)), -7);
  BYTE* data = nullptr;
  UINT bytes = 0;
  ASSERT_TRUE(plat::profile::GetBinary(kVendor, kProduct, "Main", "PL", &data, &bytes));
  ASSERT_EQ(bytes, sizeof blob);
  EXPECT_EQ(std::memcmp(data, blob, sizeof blob), 0);
  // GetBinary hands over an array that the caller has to release with delete[].
  delete[] data;

  // Opens the key with plain registry calls, so that the path and the stored form are checked
  // independently of the profile functions.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\BRELSTONE\\Kardena Online HD\\Login", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD type = 0;
  char text[64];
  DWORD size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "Server", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // The stored size includes the terminator: 18 characters and one zero byte make 19.
  EXPECT_EQ(size, sizeof "login.example:9070");
  RegCloseKey(key);

  // Types other than the one asked for count as missing.
  EXPECT_EQ(plat::profile::GetInt(kVendor, kProduct, "Login", "Server", 5), 5u);
  EXPECT_STREQ(plat::profile::GetString(kVendor, kProduct, "Main", "Count", "d"), "d");
}

TEST_F(AppProfile, StringWithoutTerminatorReadsWhole) {
  // The registry is empty at this point, so a non-null result means that the section's key was
  // created by this call.
  HKEY key = plat::profile::GetSectionKey(kVendor, kProduct, "Login");
  ASSERT_NE(key, nullptr);
  // Three bytes leave out the terminator that WriteString stores. The read must neither drop the
  // last character nor run past the data.
  ASSERT_EQ(RegSetValueExA(key, "Server", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_STREQ(plat::profile::GetString(kVendor, kProduct, "Login", "Server", ""), "abc");
}

TEST_F(AppProfile, NullValueRemovesTheEntryAndNullEntryTheSection) {
  ASSERT_TRUE(plat::profile::WriteString(kVendor, kProduct, "Login", "Server", "s"));
  ASSERT_TRUE(plat::profile::WriteString(kVendor, kProduct, "Login", "Server", nullptr));
  EXPECT_STREQ(plat::profile::GetString(kVendor, kProduct, "Login", "Server", "gone"), "gone");
  // Reading a default back cannot tell an empty section from a removed one, so the key itself is
  // opened afterwards and must not be found.
  ASSERT_TRUE(plat::profile::WriteString(kVendor, kProduct, "Login", nullptr, nullptr));
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\BRELSTONE\\Kardena Online HD\\Login", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  HKEY app = plat::profile::GetAppRegistryKey(kVendor, kProduct);
  EXPECT_NE(app, nullptr);
  RegCloseKey(app);
}

// A null registry key turns the profile off: writes fail, reads give the caller's default, and
// there is no key to open.
TEST_F(AppProfile, WithoutRegistryKeyThereIsNoProfile) {
  EXPECT_FALSE(plat::profile::WriteString(nullptr, kProduct, "Main", "A", "1"));
  EXPECT_STREQ(plat::profile::GetString(nullptr, kProduct, "Main", "A", "d"), "d");
  EXPECT_EQ(plat::profile::GetAppRegistryKey(nullptr, kProduct), nullptr);
}

}  // namespace
