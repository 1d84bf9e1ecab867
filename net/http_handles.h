// Owners of the HTTP classes' objects that close them (quietly) before deleting them.
#pragma once

#include <memory>

#include "platform/framework.h"
#include "platform/http/http.h"

namespace httphandles {

template <class T>
struct Closer {
  void operator()(T* object) const noexcept {
    try {
      object->Close();
    } catch (CException* e) {
      e->Delete();
    }
    delete object;
  }
};

using SessionPtr = std::unique_ptr<CInternetSession, Closer<CInternetSession>>;
using ConnectionPtr = std::unique_ptr<CHttpConnection, Closer<CHttpConnection>>;
using RequestPtr = std::unique_ptr<CHttpFile, Closer<CHttpFile>>;

}  // namespace httphandles
