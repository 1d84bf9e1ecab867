// The WMI engine over the layer's OS profile: the answer of WMIQuery::Execute at each failing step,
// the value conversions, values kept between objects, and COM left as it was found.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/os/os.h"
#include "platform/test/com_objects.h"
#include "platform/test/faults.h"
#include "platform/test/os_profile.h"
#include "platform/test/reset.h"
#include "util/split_string.h"
#include "util/wmi_handles.h"

namespace {

using nlohmann::json;

class WmiQueryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(plat::test::LiveComObjects(), 0);
    plat::test::Reset();
  }

  static void UseSystems(const json& objects) {
    ASSERT_TRUE(plat::test::SetOsProfile(json{{"wmi", {{"Win32_OperatingSystem", objects}}}}));
  }
};

TEST_F(WmiQueryTest, AFailureAtEachStepEndsTheQuery) {
  struct Case {
    const char* point;
    BOOL result;
    bool recordRead;
  } const cases[] = {
      {"CoInitializeEx", FALSE, false},      {"CoInitializeSecurity", FALSE, false}, {"CoCreateInstance", FALSE, false},
      {"ConnectServer", FALSE, false},       {"CoSetProxyBlanket", FALSE, false},    {"ExecQuery", FALSE, false},
      {"Next", TRUE, false},                 {"Get", TRUE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    plat::test::Reset();
    UseSystems(json::array({{{"Caption", "X"}, {"Version", "10.0.19045"}}}));
    plat::test::Fail(c.point);
    CString output;
    OSInfoWMIDataHandle handle(&output, 0);
    EXPECT_EQ(WMIQuery().Execute(handle), c.result);
    // A failed "Get" loses one property of the object; the other reads still count.
    EXPECT_EQ(handle.GetRecord().Caption == "X", c.recordRead);
    EXPECT_EQ(plat::test::LiveComObjects(), 0);
    // COM is released as often as it was taken: the next initialisation is the first again.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
  }
}

TEST_F(WmiQueryTest, SecuritySetBeforeDoesNotFailTheQuery) {
  CString output;
  OSInfoWMIDataHandle first(&output, 0);
  ASSERT_TRUE(WMIQuery().Execute(first));
  OSInfoWMIDataHandle second(&output, 0);
  EXPECT_TRUE(WMIQuery().Execute(second));  // the security call answers RPC_E_TOO_LATE now
  EXPECT_EQ(second.GetRecord().major, 10);
}

TEST_F(WmiQueryTest, InsideTheCallersApartmentOnlyACountIsAdded) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  CString output;
  OSInfoWMIDataHandle handle(&output, 0);
  EXPECT_TRUE(WMIQuery().Execute(handle));
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);  // the caller's own initialisation is still there
  CoUninitialize();
  CoUninitialize();
  // A thread in the other threading model cannot run the query.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_FALSE(WMIQuery().Execute(handle));
  CoUninitialize();
}

TEST_F(WmiQueryTest, ValueTypesAndValuesKeptBetweenObjects) {
  UseSystems(json::array({
      {{"Caption", "A"}, {"CSDVersion", "SP1"}, {"BuildNumber", {{"i8", 123456789012}}}, {"ProductType", {{"i2", 3}}}},
      {{"Caption", "B"}, {"CSDVersion", nullptr}, {"BuildNumber", true}, {"Version", {{"r8", 6.1}}}},
  }));
  CString output;
  OSInfoWMIDataHandle handle(&output, 0);
  ASSERT_TRUE(WMIQuery().Execute(handle));
  const OSInfoRecord& record = handle.GetRecord();
  EXPECT_EQ(record.Caption, "B");
  // VT_NULL, VT_BOOL and VT_R8 leave the texts of the object before.
  EXPECT_EQ(record.CSDVersion, "SP1");
  EXPECT_EQ(record.BuildNumber, "123456789012");
  EXPECT_EQ(record.productType, 3);
  EXPECT_EQ(record.major, 0);
  EXPECT_EQ(output, "B SP1 (Build:123456789012)");
}

TEST_F(WmiQueryTest, ClearValuesEmptiesEveryEntry) {
  CString output;
  OSInfoWMIDataHandle handle(&output, 0);
  ASSERT_TRUE(WMIQuery().Execute(handle));
  EXPECT_FALSE(handle.GetPropertyMap()["Version"].IsEmpty());
  handle.ClearValues();
  for (const auto& [name, value] : handle.GetPropertyMap()) EXPECT_TRUE(value.IsEmpty()) << name.GetString();
  EXPECT_EQ(handle.GetPropertyMap().size(), 6u);
}

TEST(SplitString, Parts) {
  struct Case {
    const char* text;
    const char* separator;
    std::vector<std::string> parts;
  } const cases[] = {
      {"10.0.19045", ".", {"10", "0", "19045"}},
      {"6..1", ".", {"6", "", "1"}},
      {"", ".", {""}},
      {"10", ".", {"10"}},
      {".", ".", {"", ""}},
      {"a::b::", "::", {"a", "b", ""}},
      {"表.示", ".", {"表", "示"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts;
    for (const CString& part : SplitString(c.text, c.separator)) parts.emplace_back(part.GetString());
    EXPECT_EQ(parts, c.parts) << c.text;
  }
}

}  // namespace
