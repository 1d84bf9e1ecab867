// The three query handles: the operating system (its display text and version numbers), the
// installed anti-virus products, and one video adapter chosen by its caption.
#pragma once

#include "util/wmi_query.h"

struct OSInfoRecord {
  OSInfoRecord() { Reset(); }
  void Reset();

  CString Caption;
  CString CSDVersion;
  CString BuildNumber;
  int bits;
  int major;
  int minor;
  int productType;
};

class OSInfoWMIDataHandle final : public WMIDataHandle {
 public:
  // The display text goes to *output; with showBits 1 it names the bit width too.
  OSInfoWMIDataHandle(CString* output, int showBits);

  // FALSE for an object without a caption (its numbers are kept all the same).
  BOOL OnRecord(PropertyMap& properties) override;
  void Reset() override;
  int GetPropertyCount() override;
  LPCSTR GetPropertyName(int index) override;
  CString& GetValueSlot(int index) override;

  const OSInfoRecord& GetRecord() const { return m_record; }

 private:
  CString m_values[6];
  CString* m_pOutput;
  int m_nShowBits;
  OSInfoRecord m_record;
};

struct AntiVirusRecord {
  void Reset();

  CString displayName;
  CString versionNumber;
};

class AntiVirusWMIDataHandle final : public WMIDataHandle {
 public:
  // Not 0: the newer security-centre namespace.
  explicit AntiVirusWMIDataHandle(int securityCenter2);

  // The record holds the last product's values.
  BOOL OnRecord(PropertyMap& properties) override;
  void Reset() override;
  int GetPropertyCount() override;
  LPCSTR GetPropertyName(int index) override;
  CString& GetValueSlot(int index) override;

  const AntiVirusRecord& GetRecord() const { return m_record; }

 private:
  CString m_values[2];
  int m_nSecurityCenter2;
  AntiVirusRecord m_record;
};

struct VideoControllerRecord {
  void Reset();

  DWORD AdapterRAM = 0;
  CString Caption;
  CString VideoProcessor;
  CString AdapterDACType;
};

class VideoControllerWMIDataHandle final : public WMIDataHandle {
 public:
  explicit VideoControllerWMIDataHandle(const CString& wantedCaption);

  // The first adapter whose trimmed caption equals the wanted one fills the record; later ones
  // are ignored.
  BOOL OnRecord(PropertyMap& properties) override;
  void Reset() override;
  int GetPropertyCount() override;
  LPCSTR GetPropertyName(int index) override;
  CString& GetValueSlot(int index) override;

  const VideoControllerRecord& GetRecord() const { return m_record; }
  BOOL IsFound() const { return m_bFound; }

 private:
  void ResetRecord();

  CString m_values[4];
  VideoControllerRecord m_record;
  BOOL m_bFound = FALSE;
  CString m_strWantedCaption;
};
