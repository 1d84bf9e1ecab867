// The handles' names, namespaces, queries and records.
#include "util/wmi_handles.h"

#include <cstdlib>
#include <iterator>

#include "util/split_string.h"

namespace {

// The position in this list is the property index. Its length must match m_values in the class,
// since GetValueSlot indexes that array without a check, and OnRecord looks the values up under
// the same spellings.
constexpr LPCSTR kOSInfoNames[] = {"Caption", "CSDVersion", "BuildNumber", "Version", "ProductType", "OSArchitecture"};
constexpr LPCSTR kAntiVirusNames[] = {"displayName", "versionNumber"};
constexpr LPCSTR kVideoControllerNames[] = {"Caption", "VideoProcessor", "AdapterRAM", "AdapterDACType"};

// The trimmed value of a property, when the map has it.
bool Trimmed(WMIDataHandle::PropertyMap& properties, LPCSTR name, CString& value) {
  // Uses find rather than the index operator, which would add an empty entry for a missing name.
  auto found = properties.find(name);
  if (found == properties.end()) return false;
  value = found->second;
  value.Trim();
  return true;
}

}  // namespace

void OSInfoRecord::Reset() {
  Caption.Empty();
  CSDVersion.Empty();
  BuildNumber.Empty();
  bits = 0;
  major = 0;
  minor = 0;
  productType = 0;
}

// The base constructor cannot build the property map, because the property count and names are
// pure virtual there; this body runs when the overrides are in force.
OSInfoWMIDataHandle::OSInfoWMIDataHandle(CString* output, int showBits) : m_pOutput(output), m_nShowBits(showBits) {
  Reset();
}

void OSInfoWMIDataHandle::Reset() {
  // Must come first: the base empties the namespace and query that are set next.
  WMIDataHandle::Reset();
  GetNamespace() = "ROOT\\CIMV2";
  GetQuery() = "SELECT * FROM Win32_OperatingSystem";
  m_record.Reset();
}

int OSInfoWMIDataHandle::GetPropertyCount() { return static_cast<int>(std::size(kOSInfoNames)); }
LPCSTR OSInfoWMIDataHandle::GetPropertyName(int index) { return kOSInfoNames[index]; }
CString& OSInfoWMIDataHandle::GetValueSlot(int index) { return m_values[index]; }

BOOL OSInfoWMIDataHandle::OnRecord(PropertyMap& properties) {
  // Record and output start empty for each object, so the last object decides both, and one
  // without a caption leaves the output empty.
  m_record.Reset();
  if (m_pOutput != nullptr) m_pOutput->Empty();

  CString value;
  if (Trimmed(properties, "Caption", value)) m_record.Caption = value;
  if (Trimmed(properties, "CSDVersion", value)) m_record.CSDVersion = value;
  if (Trimmed(properties, "BuildNumber", value)) m_record.BuildNumber = value;
  if (Trimmed(properties, "Version", value)) {
    const std::vector<CString> parts = SplitString(value, ".");
    // "10.0.19045" gives major 10 and minor 0; with fewer than two parts both stay 0.
    if (parts.size() >= 2) {
      m_record.major = crt_atoi(parts[0]);
      m_record.minor = crt_atoi(parts[1]);
    }
  }
  if (Trimmed(properties, "ProductType", value)) m_record.productType = crt_atoi(value);
  if (Trimmed(properties, "OSArchitecture", value)) {
    // Takes the number before the first blank: "64 bit" gives 64. Without a blank, bits stays 0
    // and the display text names no width.
    const int blank = value.Find(' ');
    if (blank > 0) m_record.bits = crt_atoi(value.Left(blank));
  }

  // Tested after the numbers are parsed, so they stay readable through GetRecord even when the
  // object is refused.
  if (m_record.Caption.IsEmpty()) return FALSE;
  if (m_pOutput != nullptr) {
    CString& text = *m_pOutput;
    text = m_record.Caption;
    // Caption "X", 64 bits, "Service Pack 1" and build 7601 give "X 64Bit Service Pack 1
    // (Build:7601)"; empty parts are left out together with their blanks and brackets.
    if (m_nShowBits == 1 && m_record.bits >= 1) text.AppendFormat(" %dBit", m_record.bits);
    if (!m_record.CSDVersion.IsEmpty()) text += " " + m_record.CSDVersion;
    if (!m_record.BuildNumber.IsEmpty()) text += " (Build:" + m_record.BuildNumber + ")";
  }
  return TRUE;
}

void AntiVirusRecord::Reset() {
  displayName.Empty();
  versionNumber.Empty();
}

AntiVirusWMIDataHandle::AntiVirusWMIDataHandle(int securityCenter2) : m_nSecurityCenter2(securityCenter2) { Reset(); }

void AntiVirusWMIDataHandle::Reset() {
  WMIDataHandle::Reset();
  // The choice made in the constructor is kept in a member, so a later Reset selects the same
  // namespace again.
  GetNamespace() = m_nSecurityCenter2 != 0 ? "ROOT\\SecurityCenter2" : "ROOT\\SecurityCenter";
  GetQuery() = "SELECT * FROM AntiVirusProduct";
  m_record.Reset();
}

int AntiVirusWMIDataHandle::GetPropertyCount() { return static_cast<int>(std::size(kAntiVirusNames)); }
LPCSTR AntiVirusWMIDataHandle::GetPropertyName(int index) { return kAntiVirusNames[index]; }
CString& AntiVirusWMIDataHandle::GetValueSlot(int index) { return m_values[index]; }

BOOL AntiVirusWMIDataHandle::OnRecord(PropertyMap& properties) {
  // Clears the previous product first; with several products, only the last one remains in the
  // record.
  m_record.Reset();
  CString value;
  if (Trimmed(properties, "displayName", value)) m_record.displayName = value;
  if (Trimmed(properties, "versionNumber", value)) m_record.versionNumber = value;
  return TRUE;
}

void VideoControllerRecord::Reset() {
  AdapterRAM = 0;
  Caption.Empty();
  VideoProcessor.Empty();
  AdapterDACType.Empty();
}

VideoControllerWMIDataHandle::VideoControllerWMIDataHandle(const CString& wantedCaption) {
  // Reset does not touch the wanted caption, so the handle can be reset and run again for the same
  // adapter.
  Reset();
  m_strWantedCaption = wantedCaption;
  m_strWantedCaption.Trim();
}

void VideoControllerWMIDataHandle::ResetRecord() {
  // Record and flag are cleared together, so IsFound tells whether the record holds a matched
  // adapter or just empty values.
  m_record.Reset();
  m_bFound = FALSE;
}

void VideoControllerWMIDataHandle::Reset() {
  WMIDataHandle::Reset();
  GetNamespace() = "ROOT\\CIMV2";
  GetQuery() = "SELECT * FROM Win32_VideoController";
  ResetRecord();
}

int VideoControllerWMIDataHandle::GetPropertyCount() { return static_cast<int>(std::size(kVideoControllerNames)); }
LPCSTR VideoControllerWMIDataHandle::GetPropertyName(int index) { return kVideoControllerNames[index]; }
CString& VideoControllerWMIDataHandle::GetValueSlot(int index) { return m_values[index]; }

BOOL VideoControllerWMIDataHandle::OnRecord(PropertyMap& properties) {
  // Once an adapter has matched, this keeps later objects from clearing or replacing its record.
  if (m_bFound) return TRUE;
  ResetRecord();
  CString caption;
  // Without a Caption property the text stays empty, which matches only an empty wanted caption.
  // Both sides are trimmed, and the comparison is exact.
  Trimmed(properties, "Caption", caption);
  if (caption != m_strWantedCaption) return TRUE;

  m_bFound = TRUE;
  m_record.Caption = caption;
  CString value;
  if (Trimmed(properties, "VideoProcessor", value)) m_record.VideoProcessor = value;
  // Base 0 takes decimal or 0x-prefixed text. A 32-bit value reaches this point as signed text,
  // and the unsigned conversion and cast restore it: "-1048576" becomes 4293918720.
  if (Trimmed(properties, "AdapterRAM", value))
    m_record.AdapterRAM = static_cast<DWORD>(std::strtoull(value, nullptr, 0));
  if (Trimmed(properties, "AdapterDACType", value)) m_record.AdapterDACType = value;
  return TRUE;
}
