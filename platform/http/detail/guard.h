// Turns the layer's internal failures into the framework's exceptions at the public classes.
#pragma once

#include <new>
#include <utility>

#include "platform/base/exceptions.h"
#include "platform/base/lasterror.h"
#include "platform/http/detail/settings.h"

namespace plat::http {

[[noreturn]] inline void ThrowInternet(DWORD_PTR context, DWORD error) {
  SetLastError(error);
  AfxThrowInternetException(context, error);
}

// Runs body; a Failure becomes a CInternetException* (its number also the last error), running out
// of memory a CMemoryException*.
template <class Body>
auto Guarded(DWORD_PTR context, Body&& body) -> decltype(body()) {
  try {
    return std::forward<Body>(body)();
  } catch (const Failure& failure) {
    ThrowInternet(context, failure.error);
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
}

}  // namespace plat::http
