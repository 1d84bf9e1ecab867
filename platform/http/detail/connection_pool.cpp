// Idle multi handles of one connection.
#include "platform/http/detail/connection_pool.h"

#include <utility>

namespace plat::http {

ConnectionPool::ConnectionPool() { idle_.reserve(kMaxIdle); }

CurlMulti ConnectionPool::Lend() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      CurlMulti multi = std::move(idle_.back());
      idle_.pop_back();
      return multi;
    }
  }
  return CurlMulti(curl_multi_init());
}

void ConnectionPool::GiveBack(CurlMulti multi) noexcept {
  if (!multi) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The room was reserved, so keeping a handle never allocates.
    if (!closed_ && idle_.size() < kMaxIdle) {
      idle_.push_back(std::move(multi));
      return;
    }
  }
  multi.reset();  // outside the lock: closing connections may take a moment
}

void ConnectionPool::Close() noexcept {
  std::vector<CurlMulti> closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    closing.swap(idle_);
  }
}

}  // namespace plat::http
