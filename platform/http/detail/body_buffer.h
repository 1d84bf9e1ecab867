// Body bytes that arrived before the caller asked for them.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace plat::http {

class BodyBuffer {
 public:
  std::size_t size() const noexcept { return bytes_.size() - head_; }
  bool empty() const noexcept { return size() == 0; }

  void Append(const char* data, std::size_t count) { bytes_.append(data, count); }

  // Moves up to `count` bytes into out; answers how many.
  std::size_t Take(char* out, std::size_t count) {
    std::size_t taken = count < size() ? count : size();
    if (taken == 0) return 0;
    std::memcpy(out, bytes_.data() + head_, taken);
    head_ += taken;
    if (head_ == bytes_.size()) {
      bytes_.clear();
      head_ = 0;
    } else if (head_ > bytes_.size() / 2) {
      bytes_.erase(0, head_);
      head_ = 0;
    }
    return taken;
  }

 private:
  std::string bytes_;
  std::size_t head_ = 0;
};

}  // namespace plat::http
