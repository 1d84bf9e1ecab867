// new (afx) and new (afx_nothrow): the framework's allocation with fault point "new".
#include "platform/base/afxnew.h"

#include "platform/base/exceptions.h"
#include "platform/base/fault.h"

namespace {

// Each tagged new asks the fault point first and then the nothrow global operator new, so a
// simulated and a real failure both arrive as null. The throwing forms turn that null into
// AfxThrowMemoryException; the nothrow forms hand it on.
void* AllocateOrNull(std::size_t bytes) noexcept {
  if (plat::fault::Hit("new")) return nullptr;
  return ::operator new(bytes, std::nothrow);
}

}  // namespace

void* operator new(std::size_t bytes, const plat::AfxNewTag&) {
  void* block = AllocateOrNull(bytes);
  if (block == nullptr) AfxThrowMemoryException();
  return block;
}

void* operator new[](std::size_t bytes, const plat::AfxNewTag&) {
  // The array operator is called here instead of AllocateOrNull so that the block pairs with
  // delete[].
  void* block = plat::fault::Hit("new") ? nullptr : ::operator new[](bytes, std::nothrow);
  if (block == nullptr) AfxThrowMemoryException();
  return block;
}

// Being noexcept, it may answer null: the new expression then skips the constructor and yields
// null.
void* operator new(std::size_t bytes, const plat::AfxNothrowNewTag&) noexcept { return AllocateOrNull(bytes); }

void* operator new[](std::size_t bytes, const plat::AfxNothrowNewTag&) noexcept {
  if (plat::fault::Hit("new")) return nullptr;
  return ::operator new[](bytes, std::nothrow);
}

void operator delete(void* block, const plat::AfxNewTag&) noexcept { ::operator delete(block); }
void operator delete[](void* block, const plat::AfxNewTag&) noexcept { ::operator delete[](block); }
void operator delete(void* block, const plat::AfxNothrowNewTag&) noexcept { ::operator delete(block); }
void operator delete[](void* block, const plat::AfxNothrowNewTag&) noexcept { ::operator delete[](block); }
