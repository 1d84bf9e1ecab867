// CObject and the run-time class chain behind IsKindOf.
#pragma once

#include "platform/base/types.h"

class CObject;
class CArchive;

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  const CRuntimeClass* m_pBaseClass;  // null for CObject

  BOOL IsDerivedFrom(const CRuntimeClass* base) const noexcept;
};

class CObject {
 public:
  static const CRuntimeClass classCObject;

  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual void Serialize(CArchive&) {}
  BOOL IsKindOf(const CRuntimeClass* cls) const;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// In the class body: the class's run-time class and its virtual accessor.
#define DECLARE_DYNAMIC(class_name)                     \
 public:                                                \
  static const CRuntimeClass class##class_name;         \
  const CRuntimeClass* GetRuntimeClass() const override;

// In one source file: chains the class's run-time class to its base's.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                        \
  const CRuntimeClass class_name::class##class_name = {                                       \
      #class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, RUNTIME_CLASS(base_class_name)}; \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }
