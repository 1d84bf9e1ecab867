// The connections that one CHttpConnection keeps alive between its requests.
//
// libcurl keeps finished connections in the cache of the multi handle that ran them, and a handle
// may be used by one thread at a time only (a cache shared between threads at once is not
// supported by libcurl). So the pool lends each exchange a whole idle multi handle, with the
// connections it holds, and takes it back when the exchange is over: requests on several threads
// each have a handle of their own, and one that follows another finds its connection.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace plat::http {

struct CurlMultiDeleter {
  void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

class ConnectionPool {
 public:
  // More idle handles than this (threads that used the connection at once) are let go.
  static constexpr std::size_t kMaxIdle = 8;

  ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // The handle given back last, whose connections are the freshest, or a new one; null when
  // libcurl cannot make one.
  CurlMulti Lend();
  // Takes a handle back once no transfer is added to it. After Close, or beyond kMaxIdle, the
  // handle and its connections are closed.
  void GiveBack(CurlMulti multi) noexcept;
  // Closes the idle connections; handles still lent are closed when they come back.
  void Close() noexcept;

 private:
  std::mutex mutex_;
  std::vector<CurlMulti> idle_;
  bool closed_ = false;
};

}  // namespace plat::http
