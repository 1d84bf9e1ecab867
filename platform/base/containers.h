// The framework's containers: CArray, CByteArray, CPtrList, CTypedPtrList. Not thread-safe.
#pragma once

#include <cstring>
#include <new>
#include <utility>

#include "platform/base/fatal.h"
#include "platform/base/types.h"

namespace plat::detail {
// Raw element storage; throws CMemoryException* when the system has no memory left.
void* AllocateElements(std::size_t bytes);
void FreeElements(void* block) noexcept;
}  // namespace plat::detail

// A growable array. A new element's bytes are cleared before it is constructed, as the framework
// does, so members without an initializer start at 0.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
 public:
  CArray() = default;
  CArray(const CArray&) = delete;
  CArray& operator=(const CArray&) = delete;
  ~CArray() { RemoveAll(); }

  INT_PTR GetSize() const noexcept { return size_; }
  INT_PTR GetCount() const noexcept { return size_; }
  INT_PTR GetUpperBound() const noexcept { return size_ - 1; }
  bool IsEmpty() const noexcept { return size_ == 0; }

  void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
    if (newSize < 0) plat::FatalError("CArray::SetSize with a negative size");
    if (growBy > 0) growBy_ = growBy;
    if (newSize > capacity_) Reserve(newSize);
    while (size_ > newSize) data_[--size_].~TYPE();
    while (size_ < newSize) ConstructNew(data_ + size_), ++size_;
  }

  INT_PTR Add(ARG_TYPE element) {
    INT_PTR index = size_;
    if (size_ == capacity_) {
      // The argument may live inside this array: copy it before the storage moves.
      TYPE copy(element);
      Reserve(NextCapacity());
      ConstructNew(data_ + size_);
      ++size_;
      data_[index] = std::move(copy);
    } else {
      ConstructNew(data_ + size_);
      ++size_;
      data_[index] = element;
    }
    return index;
  }

  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    if (index < 0 || count < 0 || index + count > size_) plat::FatalError("CArray::RemoveAt out of range");
    for (INT_PTR i = index; i + count < size_; ++i) data_[i] = std::move(data_[i + count]);
    for (INT_PTR i = 0; i < count; ++i) data_[--size_].~TYPE();
  }

  void RemoveAll() noexcept {
    while (size_ > 0) data_[--size_].~TYPE();
    plat::detail::FreeElements(data_);
    data_ = nullptr;
    capacity_ = 0;
  }

  TYPE& operator[](INT_PTR index) { return ElementAt(index); }
  const TYPE& operator[](INT_PTR index) const { return GetAt(index); }
  const TYPE& GetAt(INT_PTR index) const { Check(index); return data_[index]; }
  TYPE& ElementAt(INT_PTR index) { Check(index); return data_[index]; }
  void SetAt(INT_PTR index, ARG_TYPE element) { Check(index); data_[index] = element; }
  TYPE* GetData() noexcept { return data_; }
  const TYPE* GetData() const noexcept { return data_; }

 private:
  void Check(INT_PTR index) const {
    if (index < 0 || index >= size_) plat::FatalError("CArray index out of range");
  }
  INT_PTR NextCapacity() const noexcept {
    INT_PTR grow = growBy_ > 0 ? growBy_ : (size_ < 4 ? 4 : size_);
    return capacity_ + grow;
  }
  static void ConstructNew(TYPE* slot) {
    std::memset(static_cast<void*>(slot), 0, sizeof(TYPE));
    // The cleared bytes must survive into the constructor, which may rely on them.
    asm volatile("" : : "r"(slot) : "memory");
    ::new (static_cast<void*>(slot)) TYPE();
  }
  void Reserve(INT_PTR capacity) {
    auto* fresh = static_cast<TYPE*>(plat::detail::AllocateElements(sizeof(TYPE) * static_cast<std::size_t>(capacity)));
    for (INT_PTR i = 0; i < size_; ++i) {
      ::new (static_cast<void*>(fresh + i)) TYPE(std::move(data_[i]));
      data_[i].~TYPE();
    }
    plat::detail::FreeElements(data_);
    data_ = fresh;
    capacity_ = capacity;
  }

  TYPE* data_ = nullptr;
  INT_PTR size_ = 0;
  INT_PTR capacity_ = 0;
  INT_PTR growBy_ = 0;
};

class CByteArray : public CArray<BYTE, BYTE> {};

// Opaque iteration position of the lists.
struct __POSITION {};
using POSITION = __POSITION*;

// A doubly linked list of pointers; the block size of the framework is accepted and ignored.
class CPtrList {
 public:
  explicit CPtrList(INT_PTR blockSize = 10) noexcept { (void)blockSize; }
  CPtrList(const CPtrList&) = delete;
  CPtrList& operator=(const CPtrList&) = delete;
  ~CPtrList() { RemoveAll(); }

  INT_PTR GetCount() const noexcept { return count_; }
  INT_PTR GetSize() const noexcept { return count_; }
  bool IsEmpty() const noexcept { return count_ == 0; }

  POSITION AddHead(void* element);
  POSITION AddTail(void* element);
  void* RemoveHead();  // the list must not be empty
  void* RemoveTail();
  void RemoveAt(POSITION position);
  void RemoveAll() noexcept;

  void*& GetHead();
  void*& GetTail();
  POSITION GetHeadPosition() const noexcept;
  POSITION GetTailPosition() const noexcept;
  // The element at the position; the position moves to the next (previous) one, null at the end.
  void*& GetNext(POSITION& position);
  void*& GetPrev(POSITION& position);
  void*& GetAt(POSITION position);
  void SetAt(POSITION position, void* element) { GetAt(position) = element; }
  POSITION Find(void* element, POSITION startAfter = nullptr) const noexcept;

 private:
  struct Node;
  static Node* NodeOf(POSITION position);
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  INT_PTR count_ = 0;
};

// The typed view of a pointer list: CTypedPtrList<CPtrList, CUpdateNotify*>.
template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS {
 public:
  explicit CTypedPtrList(INT_PTR blockSize = 10) : BASE_CLASS(blockSize) {}

  POSITION AddHead(TYPE element) { return BASE_CLASS::AddHead(element); }
  POSITION AddTail(TYPE element) { return BASE_CLASS::AddTail(element); }
  TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
  TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
  TYPE GetHead() { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
  TYPE GetTail() { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
  TYPE GetNext(POSITION& position) { return static_cast<TYPE>(BASE_CLASS::GetNext(position)); }
  TYPE GetPrev(POSITION& position) { return static_cast<TYPE>(BASE_CLASS::GetPrev(position)); }
  TYPE GetAt(POSITION position) { return static_cast<TYPE>(BASE_CLASS::GetAt(position)); }
  void SetAt(POSITION position, TYPE element) { BASE_CLASS::SetAt(position, element); }
};
