// The framework's allocation: new (afx) T(...) throws CMemoryException*, new (afx_nothrow) T(...)
// answers null. Both pass fault point "new"; what they made is released with a plain delete.
#pragma once

#include <cstddef>
#include <new>

namespace plat {
struct AfxNewTag {
  explicit constexpr AfxNewTag() = default;
};
struct AfxNothrowNewTag {
  explicit constexpr AfxNothrowNewTag() = default;
};
}  // namespace plat

inline constexpr plat::AfxNewTag afx{};
inline constexpr plat::AfxNothrowNewTag afx_nothrow{};

void* operator new(std::size_t bytes, const plat::AfxNewTag&);
void* operator new[](std::size_t bytes, const plat::AfxNewTag&);
void* operator new(std::size_t bytes, const plat::AfxNothrowNewTag&) noexcept;
void* operator new[](std::size_t bytes, const plat::AfxNothrowNewTag&) noexcept;
// Used only when a constructor throws during such a new.
void operator delete(void* block, const plat::AfxNewTag&) noexcept;
void operator delete[](void* block, const plat::AfxNewTag&) noexcept;
void operator delete(void* block, const plat::AfxNothrowNewTag&) noexcept;
void operator delete[](void* block, const plat::AfxNothrowNewTag&) noexcept;
