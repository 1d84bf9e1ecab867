// The three query handles: the version numbers and display text of the operating system, the last
// anti-virus product, and the video adapter chosen by its caption.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/os/os.h"
#include "platform/test/os_profile.h"
#include "platform/test/reset.h"
#include "util/wmi_handles.h"

namespace {

using nlohmann::json;

// Puts made-up WMI objects into the platform layer's OS profile, runs WMIQuery::Execute with one
// of the handles and compares the record the handle holds afterwards. The profile is state outside
// the fixture: it has to be set before Execute, and TearDown resets it so that no test sees the
// objects of another. The table tests set a new profile and build a new handle for each row,
// because a handle keeps the values it has read.
class WmiHandlesTest : public ::testing::Test {
 protected:
  void TearDown() override { plat::test::Reset(); }

  // The ASSERT leaves only this helper, not the test that called it: when the profile is refused,
  // the test is marked as failed but its body still runs on.
  static void UseClass(const char* name, const json& objects) {
    ASSERT_TRUE(plat::test::SetOsProfile(json{{"wmi", {{name, objects}}}}));
  }
};

TEST_F(WmiHandlesTest, VersionNumbers) {
  // The two numbers are the first two parts between dots, and later parts do not matter. A text
  // without a dot gives 0 and 0, even "10", while in "x.5" only the unreadable part becomes 0.
  // Blanks around the text and a leading plus sign are accepted.
  struct Case {
    const char* version;
    int major;
    int minor;
  } const cases[] = {
      {"10.0.19045", 10, 0}, {"6.3.9600", 6, 3}, {" 6.1 ", 6, 1},   {"+10.2", 10, 2},
      {"10", 0, 0},          {"x.5", 0, 5},      {"10.0.6.1.0-18-amd64", 10, 0}, {"", 0, 0},
  };
  for (const Case& c : cases) {
    UseClass("Win32_OperatingSystem", json::array({{{"Caption", "X"}, {"Version", c.version}}}));
    CString output;
    OSInfoWMIDataHandle handle(&output, 0);
    ASSERT_TRUE(WMIQuery().Execute(handle)) << c.version;
    EXPECT_EQ(handle.GetRecord().major, c.major) << c.version;
    EXPECT_EQ(handle.GetRecord().minor, c.minor) << c.version;
  }
}

TEST_F(WmiHandlesTest, DisplayText) {
  // The bits come from the wording of OSArchitecture: " 32 bit" gives 32, but "64-bit" gives 0 and
  // adds nothing to the text. showBits governs only the text, so the second row still records 64.
  // Texts that are missing leave no gap behind.
  struct Case {
    json object;
    int showBits;
    const char* output;
    int bits;
  } const cases[] = {
      {{{"Caption", " X "}, {"OSArchitecture", "64 ビット"}, {"CSDVersion", "SP1"}, {"BuildNumber", "123"}}, 1,
       "X 64Bit SP1 (Build:123)", 64},
      {{{"Caption", "X"}, {"OSArchitecture", "64 ビット"}}, 0, "X", 64},
      {{{"Caption", "X"}, {"OSArchitecture", "64-bit"}}, 1, "X", 0},
      {{{"Caption", "X"}, {"OSArchitecture", " 32 bit"}}, 1, "X 32Bit", 32},
      {{{"Caption", "Debian GNU/Linux 12"}, {"BuildNumber", "6.1.0"}}, 1, "Debian GNU/Linux 12 (Build:6.1.0)", 0},
  };
  for (const Case& c : cases) {
    UseClass("Win32_OperatingSystem", json::array({c.object}));
    // The old text shows that the handle replaces the output and does not append to it.
    CString output = "old";
    OSInfoWMIDataHandle handle(&output, c.showBits);
    ASSERT_TRUE(WMIQuery().Execute(handle));
    EXPECT_EQ(output, c.output) << c.object.dump();
    EXPECT_EQ(handle.GetRecord().bits, c.bits) << c.object.dump();
  }
}

TEST_F(WmiHandlesTest, AnEmptyCaptionRefusesTheRecordButKeepsItsNumbers) {
  UseClass("Win32_OperatingSystem", json::array({{{"Caption", "  "}, {"Version", "10.0.1"}, {"ProductType", "1"}}}));
  CString output = "old";
  OSInfoWMIDataHandle handle(&output, 0);
  // Execute reports that the query ran, not that a record was accepted.
  EXPECT_TRUE(WMIQuery().Execute(handle));
  EXPECT_EQ(handle.GetRecord().major, 10);
  EXPECT_EQ(handle.GetRecord().productType, 1);
  EXPECT_EQ(output, "");
  // Called directly, OnRecord shows the refusal that Execute does not pass on.
  std::map<CString, CString> properties = {{"Caption", ""}};
  EXPECT_FALSE(handle.OnRecord(properties));
}

TEST_F(WmiHandlesTest, TheLastAntiVirusProductIsKept) {
  ASSERT_TRUE(plat::test::SetOsProfile(json::parse(R"({"wmi": {"AntiVirusProduct": [
      {"displayName": " Guard ", "versionNumber": "1.0"}, {"displayName": "Shield"}]}})")));
  // The argument picks the namespace: 1 gives SecurityCenter2, 0 gives SecurityCenter.
  AntiVirusWMIDataHandle newer(1);
  EXPECT_EQ(newer.GetNamespace(), "ROOT\\SecurityCenter2");
  EXPECT_EQ(newer.GetQuery(), "SELECT * FROM AntiVirusProduct");
  ASSERT_TRUE(WMIQuery().Execute(newer));
  EXPECT_EQ(newer.GetRecord().displayName, "Shield");
  // Values are not emptied between objects: the second product shows the first's version.
  EXPECT_EQ(newer.GetRecord().versionNumber, "1.0");

  AntiVirusWMIDataHandle older(0);
  EXPECT_EQ(older.GetNamespace(), "ROOT\\SecurityCenter");
  // The profile lists objects by class without a namespace, so both handles find the same two
  // products.
  ASSERT_TRUE(WMIQuery().Execute(older));
  EXPECT_EQ(older.GetRecord().displayName, "Shield");
}

TEST_F(WmiHandlesTest, TheAdapterOfTheWantedCaption) {
  // The second object matches once its caption is trimmed. The third would match too, but the
  // first match is kept, so "late" must not show up in the record.
  UseClass("Win32_VideoController",
           json::parse(R"([{"Caption": "A", "AdapterRAM": 1048576, "VideoProcessor": "a"},
                           {"Caption": " B", "AdapterRAM": -1073741824, "VideoProcessor": " b ", "AdapterDACType": "d"},
                           {"Caption": "B", "AdapterRAM": 16, "VideoProcessor": "late"}])"));
  VideoControllerWMIDataHandle handle(" B ");
  ASSERT_TRUE(WMIQuery().Execute(handle));
  EXPECT_TRUE(handle.IsFound());
  EXPECT_EQ(handle.GetRecord().Caption, "B");
  EXPECT_EQ(handle.GetRecord().VideoProcessor, "b");
  // The bits are kept and read as unsigned: 4294967296 - 1073741824 = 3221225472.
  EXPECT_EQ(handle.GetRecord().AdapterRAM, 3221225472u);  // a 3 GiB adapter, delivered as a signed 32-bit number
  EXPECT_EQ(handle.GetRecord().AdapterDACType, "d");

  VideoControllerWMIDataHandle none("C");
  // The query succeeds without a match, so a caller has to ask IsFound before using the record.
  ASSERT_TRUE(WMIQuery().Execute(none));
  EXPECT_FALSE(none.IsFound());
  EXPECT_EQ(none.GetRecord().Caption, "");
}

TEST_F(WmiHandlesTest, AdapterMemoryTextsWithBaseDetection) {
  // The prefix decides the base: "0x10" is read as hexadecimal 16, "010" as octal 8, and the rest
  // as decimal. Empty or unreadable text gives 0.
  struct Case {
    const char* text;
    DWORD ram;
  } const cases[] = {{"0x10", 16}, {"010", 8}, {"268435456", 268435456}, {"", 0}, {"junk", 0}};
  for (const Case& c : cases) {
    UseClass("Win32_VideoController", json::array({{{"Caption", "A"}, {"AdapterRAM", c.text}}}));
    VideoControllerWMIDataHandle handle("A");
    ASSERT_TRUE(WMIQuery().Execute(handle));
    EXPECT_EQ(handle.GetRecord().AdapterRAM, c.ram) << c.text;
  }
}

}  // namespace
