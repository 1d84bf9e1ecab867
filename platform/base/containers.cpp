// Storage and the pointer list behind the framework's containers.
#include "platform/base/containers.h"

#include <cstdlib>

#include "platform/base/exceptions.h"

namespace plat::detail {

// Supplies raw storage for the arrays and the node handling of the pointer list. The list keeps
// head_, tail_ and count_ in step, with both ends null when it is empty. It owns its nodes but not
// what the elements point to, and a position is a node's address, valid until that node is
// removed. A null position or taking from an empty list goes to plat::FatalError, while lack of
// memory throws.
void* AllocateElements(std::size_t bytes) {
  // malloc(0) may return null, which would pass for lack of memory, so an empty request asks for
  // one byte.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) AfxThrowMemoryException();
  return block;
}

void FreeElements(void* block) noexcept { std::free(block); }

}  // namespace plat::detail

struct CPtrList::Node : __POSITION {
  Node* next = nullptr;
  Node* prev = nullptr;
  void* element = nullptr;
};

CPtrList::Node* CPtrList::NodeOf(POSITION position) {
  if (position == nullptr) plat::FatalError("CPtrList: null position");
  return static_cast<Node*>(position);
}

POSITION CPtrList::AddHead(void* element) {
  Node* node = new (std::nothrow) Node;
  // Checked before any link changes, so a failed allocation leaves the list as it was.
  if (node == nullptr) AfxThrowMemoryException();
  node->element = element;
  node->next = head_;
  if (head_ != nullptr) head_->prev = node; else tail_ = node;
  head_ = node;
  ++count_;
  return node;
}

POSITION CPtrList::AddTail(void* element) {
  Node* node = new (std::nothrow) Node;
  if (node == nullptr) AfxThrowMemoryException();
  node->element = element;
  node->prev = tail_;
  if (tail_ != nullptr) tail_->next = node; else head_ = node;
  tail_ = node;
  ++count_;
  return node;
}

void* CPtrList::RemoveHead() {
  if (head_ == nullptr) plat::FatalError("CPtrList::RemoveHead on an empty list");
  // Read first, because RemoveAt deletes the node.
  void* element = head_->element;
  RemoveAt(head_);
  return element;
}

void* CPtrList::RemoveTail() {
  if (tail_ == nullptr) plat::FatalError("CPtrList::RemoveTail on an empty list");
  void* element = tail_->element;
  RemoveAt(tail_);
  return element;
}

void CPtrList::RemoveAt(POSITION position) {
  Node* node = NodeOf(position);
  // A missing neighbour means the node is at that end, so head_ or tail_ moves instead; removing
  // the sole node sets both to null.
  if (node->prev != nullptr) node->prev->next = node->next; else head_ = node->next;
  if (node->next != nullptr) node->next->prev = node->prev; else tail_ = node->prev;
  delete node;
  --count_;
}

void CPtrList::RemoveAll() noexcept {
  for (Node* node = head_; node != nullptr;) {
    Node* next = node->next;
    delete node;
    node = next;
  }
  head_ = tail_ = nullptr;
  count_ = 0;
}

void*& CPtrList::GetHead() {
  if (head_ == nullptr) plat::FatalError("CPtrList::GetHead on an empty list");
  return head_->element;
}

void*& CPtrList::GetTail() {
  if (tail_ == nullptr) plat::FatalError("CPtrList::GetTail on an empty list");
  return tail_->element;
}

POSITION CPtrList::GetHeadPosition() const noexcept { return head_; }
POSITION CPtrList::GetTailPosition() const noexcept { return tail_; }

void*& CPtrList::GetNext(POSITION& position) {
  Node* node = NodeOf(position);
  // The position moves on before the caller gets the element, so a caller that kept the old
  // position may remove that node and continue.
  position = node->next;
  return node->element;
}

void*& CPtrList::GetPrev(POSITION& position) {
  Node* node = NodeOf(position);
  position = node->prev;
  return node->element;
}

void*& CPtrList::GetAt(POSITION position) { return NodeOf(position)->element; }

POSITION CPtrList::Find(void* element, POSITION startAfter) const noexcept {
  // The search begins behind startAfter, so passing in the last hit finds the next duplicate.
  Node* node = startAfter != nullptr ? static_cast<Node*>(startAfter)->next : head_;
  for (; node != nullptr; node = node->next) {
    if (node->element == element) return node;
  }
  return nullptr;
}
