// Test doubles around the install worker: the application's services, the post-install steps, and a
// server of the notification queue that stands in for the install page.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install/checker_app.h"
#include "install/checker_core.h"
#include "install/post_install.h"

namespace worker_test {

class FakeApp : public ICheckerAppServices {
 public:
  std::optional<std::string> gameFolder;
  std::string buffer;
  BOOL allFiles = FALSE;

  BOOL GetGameFolder(CString& folder) override;
  const BYTE* GetBufferData() override;
  DWORD GetBufferSize() override;
  BOOL IsAllFilesSelected() override { return allFiles; }
};

// Records that the steps ran and answers the codes it is given.
class FakeSteps : public IPostInstallSteps {
 public:
  int versionResult = 0;
  int registerResult = 0;
  std::atomic<int> versionCalls{0};
  std::atomic<int> registerCalls{0};

  int WriteVersionInfo(CCheckerCore&) override {
    ++versionCalls;
    return versionResult;
  }
  int RegisterGame(CCheckerCore&) override {
    ++registerCalls;
    return registerResult;
  }
};

struct Answer {
  int code = 0;
  int detail = 0;
};

// One line per record: "1", "2:0", "5:1", "10:<url path>|<download folder>", "13:3", "14:0:name".
std::string Describe(const CUpdateNotify& record);

// What a handler does with a record: nothing (no answer stored) or an answer.
using Handler = std::function<std::optional<Answer>(const CUpdateNotify& record)>;

// Serves one pass of the worker's queue as the install page does: under the queue lock, every record
// from the oldest, answers stored with SetReply, then every record deleted (which releases the
// worker). Returns the number of records served.
int ServeQueueOnce(CCheckerCore& worker, const Handler& handler, std::vector<std::string>* log);

// Serves the queue from a thread of its own until stopped; for steps that run on the test's thread.
class QueueServer {
 public:
  QueueServer(CCheckerCore& worker, Handler handler);
  ~QueueServer();
  QueueServer(const QueueServer&) = delete;
  QueueServer& operator=(const QueueServer&) = delete;

  std::vector<std::string> Log() const;

 private:
  CCheckerCore& worker_;
  Handler handler_;
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The words of the worker's result message 0x8201.
struct Result {
  WORD kind = 0;
  short code = 0;  // the high word, as the page reads it
  int detail = 0;
};

// The install page's side of a whole run on the test's thread: a window that receives the result
// message, and the queue served between message pumps as the page's timer would.
class PageDouble {
 public:
  PageDouble();
  ~PageDouble();
  PageDouble(const PageDouble&) = delete;
  PageDouble& operator=(const PageDouble&) = delete;

  HWND Window() const;
  // Starts the worker, serves its queue until its result arrives and returns the result; the log
  // gets one line per record served. Fails the test when no result comes within a generous limit.
  std::optional<Result> Run(CCheckerCore& worker, const Handler& handler, std::vector<std::string>& log);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace worker_test
