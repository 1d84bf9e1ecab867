// Test doubles around the install worker.
#include "worker_support.h"

#include <chrono>

namespace worker_test {

// An unset folder and an empty one both give an empty string and FALSE, which is how a test makes
// the folder lookup fail.
BOOL FakeApp::GetGameFolder(CString& folder) {
  folder = gameFolder ? gameFolder->c_str() : "";
  return !folder.IsEmpty();
}

// An empty buffer gives null, since data() of an empty string would not be null. The pointer holds
// only until buffer is changed.
const BYTE* FakeApp::GetBufferData() {
  return buffer.empty() ? nullptr : reinterpret_cast<const BYTE*>(buffer.data());
}

DWORD FakeApp::GetBufferSize() { return static_cast<DWORD>(buffer.size()); }

// The casts rely on the type alone, so a record must have the layout that belongs to its type.
// Types with no case print just their number, such as "15".
std::string Describe(const CUpdateNotify& record) {
  std::string line = std::to_string(record.m_dwType);
  switch (record.m_dwType) {
    case UPDATE_NOTIFY_DOWNLOAD: {
      const auto& paths = static_cast<const CUpdateNotifyPaths&>(record);
      return line + ":" + paths.m_pszUrlPath + "|" + paths.m_pszDownloadFolder;
    }
    case UPDATE_NOTIFY_CHECK_STEP:
    case UPDATE_NOTIFY_INSTALL_STEP:
    case UPDATE_NOTIFY_ARCHIVE_STEP:
      return line + ":" + std::to_string(record.m_dwParam);
    case UPDATE_NOTIFY_ARCHIVE_FILE:
      return line + ":" + std::to_string(record.m_dwParam) + ":" +
             static_cast<const CUpdateNotifyText&>(record).m_szText;
    default:
      return line;
  }
}

int ServeQueueOnce(CCheckerCore& worker, const Handler& handler, std::vector<std::string>* log) {
  CUpdateNotifyLock lock;
  CUpdateNotifyList& list = worker.GetNotifyList();
  // An empty queue is left alone, so ClearNotifications runs only after a pass that served
  // something.
  if (list.IsEmpty()) return 0;
  int served = 0;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
    const CUpdateNotify* record = list.GetNext(pos);
    if (log != nullptr) log->push_back(Describe(*record));
    if (handler) {
      // The reply is stored before the records are deleted, because the deletion wakes the worker,
      // which then reads it.
      if (const std::optional<Answer> answer = handler(*record)) worker.SetReply(answer->code, answer->detail);
    }
    ++served;
  }
  worker.ClearNotifications();
  return served;
}

// thread_ is the last member, so the mutex, the log and the stop flag exist before the thread uses
// them.
QueueServer::QueueServer(CCheckerCore& worker, Handler handler)
    : worker_(worker), handler_(std::move(handler)), thread_([this] {
        while (!stop_.load()) {
          int served = 0;
          {
            // The log is written before the records are released, so it is whole once the worker
            // has its answer.
            std::lock_guard<std::mutex> guard(mutex_);
            served = ServeQueueOnce(worker_, handler_, &log_);
          }
          // The sleep is outside the guard, so Log can take the mutex between passes.
          if (served == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }) {}

// A pass under way is finished, but records queued later are not served. The worker is held by
// reference and must outlive this object.
QueueServer::~QueueServer() {
  stop_.store(true);
  thread_.join();
}

std::vector<std::string> QueueServer::Log() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return log_;
}

}  // namespace worker_test
