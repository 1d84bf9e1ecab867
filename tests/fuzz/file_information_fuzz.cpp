// The file information as the server sends it (plain, or in the package container) through the
// worker's own load step: copy, unpack, parse. What must hold for any bytes:
// - the result is one of the load step's codes;
// - every kept file name is a safe relative name: not absolute, no drive, no ".." component, no NUL;
// - every kept record has between 1 and 255 parts;
// - the bytes needed never wrap below a kept file's size;
// - the decoded size is bounded before anything is allocated (run with -malloc_limit_mb).
// The first input byte chooses the install-all flag; the rest is the downloaded buffer.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz_check.h"
#include "install/worker_access.h"
#include "install/worker_support.h"

namespace {

// Serves the queue of the worker in `serving` from one thread for the whole run, as the install
// page's timer would: event 1 (the file information is there) is answered with success.
class QueueService {
 public:
  QueueService()
      : thread_([this] {
          while (true) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (serving_ == nullptr) {
              wake_.wait(lock);
              continue;
            }
            if (worker_test::ServeQueueOnce(*serving_, Answer, nullptr) == 0) {
              lock.unlock();
              std::this_thread::yield();
            }
          }
        }) {
    thread_.detach();
  }

  void Serve(CCheckerCore* worker) {
    std::lock_guard<std::mutex> lock(mutex_);
    serving_ = worker;
    wake_.notify_one();
  }

 private:
  static std::optional<worker_test::Answer> Answer(const CUpdateNotify&) { return worker_test::Answer{}; }

  std::mutex mutex_;
  std::condition_variable wake_;
  CCheckerCore* serving_ = nullptr;
  std::thread thread_;
};

QueueService* service = nullptr;

bool IsLoadCode(int result) { return result == 0 || (result <= -181 && result >= -186); }

bool IsSafeRelativeName(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return false;
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t start = 0;
  while (true) {
    const size_t end = name.find_first_of("/\\", start);
    if (name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::IsolateEnvironmentOnce();
  service = new QueueService;  // lives as long as the process
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  worker_test::FakeApp app;
  app.allFiles = (data[0] & 1) ? TRUE : FALSE;
  app.buffer.assign(reinterpret_cast<const char*>(data + 1), size - 1);

  CCheckerCore worker;
  worker.SetAppServices(&app);
  service->Serve(&worker);
  const int result = CCheckerCoreTestAccess::LoadFileList(worker);
  service->Serve(nullptr);
  FUZZ_CHECK(IsLoadCode(result), "result %d", result);

  CCheckFileList& files = CCheckerCoreTestAccess::AllFiles(worker);
  for (POSITION pos = files.GetHeadPosition(); pos != nullptr;) {
    const CCheckFile* file = files.GetNext(pos);
    const std::string_view name(file->m_strName.GetString(), static_cast<size_t>(file->m_strName.GetLength()));
    FUZZ_CHECK(IsSafeRelativeName(name), "kept name \"%.*s\"", static_cast<int>(name.size()), name.data());
    FUZZ_CHECK(file->m_parts.GetSize() >= 1 && file->m_parts.GetSize() <= 255, "%d parts",
               static_cast<int>(file->m_parts.GetSize()));
    if (result == 0) {
      FUZZ_CHECK(worker.GetBytesNeeded() >= file->m_qwSize, "bytes needed %llu below a file of %llu bytes",
                 static_cast<unsigned long long>(worker.GetBytesNeeded()),
                 static_cast<unsigned long long>(file->m_qwSize));
    }
  }
  return 0;
}
