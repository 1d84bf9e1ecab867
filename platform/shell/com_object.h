// The layer's own COM objects: reference counting, the live-object count that tests read, and
// whether COM is initialised on the calling thread.
#pragma once

#include <atomic>

#include "platform/shell/com.h"

namespace plat::com {

void ObjectMade() noexcept;
void ObjectGone() noexcept;
int LiveObjects() noexcept;

// True while the calling thread holds at least one successful CoInitialize(Ex).
bool InitializedOnThread() noexcept;

// Answers a successful query: the interface, AddRef'd, in *object.
template <class Interface>
HRESULT Hand(Interface* self, void** object) noexcept {
  self->AddRef();
  *object = self;
  return S_OK;
}

// The base of every object: one reference at birth, deleted by its last Release.
template <class... Interfaces>
class Object : public Interfaces... {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  Object() noexcept { ObjectMade(); }
  virtual ~Object() { ObjectGone(); }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace plat::com
