// A small WMI engine: a WMIDataHandle describes one query (namespace, WQL text, the properties to
// read) and builds its record from the property texts of each result object; WMIQuery::Execute
// runs it through COM on the calling thread and releases everything before it returns.
#pragma once

#include <map>

#include "platform/framework.h"

class WMIDataHandle {
 public:
  // Property name → its value as text, one entry per property of the handle.
  using PropertyMap = std::map<CString, CString>;

  WMIDataHandle() = default;
  WMIDataHandle(const WMIDataHandle&) = delete;
  WMIDataHandle& operator=(const WMIDataHandle&) = delete;

  // Called once for every result object with the values read so far.
  virtual BOOL OnRecord(PropertyMap& properties) = 0;
  // Rebuilds the property map with empty values and empties namespace and query; a handle's own
  // Reset then sets its namespace, its query and an empty record.
  virtual void Reset();
  virtual int GetPropertyCount() = 0;
  virtual LPCSTR GetPropertyName(int index) = 0;
  // The handle's value text of that index (0 to GetPropertyCount() - 1).
  virtual CString& GetValueSlot(int index) = 0;

  void ResetPropertyMap();
  PropertyMap& GetPropertyMap() { return m_properties; }
  CString& GetNamespace() { return m_namespace; }
  CString& GetQuery() { return m_query; }
  void ClearValues();

 protected:
  // Handles live on the stack of the code that runs the query and die under their own type.
  ~WMIDataHandle() = default;

 private:
  PropertyMap m_properties;
  CString m_namespace;
  CString m_query;
};

class WMIQuery {
 public:
  // TRUE when the query ran, also with no result object, failed property reads or records that
  // OnRecord refused; FALSE when COM, security, the locator, the connection, the proxy set-up or
  // the query failed. RPC_E_TOO_LATE from the security call (set before) counts as success.
  BOOL Execute(WMIDataHandle& handle);
};
