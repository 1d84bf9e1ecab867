// Fixtures of the download engine's tests: file records, package containers, the parts server,
// a window that records the engine's notifications, and a worker whose update list is given.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "install/check_file.h"
#include "install/checker_core.h"
#include "peers/http_parts_peer.h"
#include "support/temp_home.h"
#include "worker_support.h"

namespace dltest {

constexpr UINT kNotifyMessage = 0x8401;

// One notification: wParam's code and lParam's value.
struct Note {
  UINT code = 0;
  int value = 0;
  bool operator==(const Note&) const = default;
};
std::string Describe(const std::vector<Note>& notes);
// The notes without the byte progress (code 2).
std::vector<Note> WithoutBytes(const std::vector<Note>& notes);
// The sum of the values of every code 2.
long long SumOfBytes(const std::vector<Note>& notes);
bool IsFinal(UINT code);

// The package container of the bytes (one zlib stream behind the 12-byte header).
std::string Container(const std::string& data);
// Deterministic bytes that compress somewhat.
std::string SampleBytes(size_t size, unsigned seed = 1);

FILETIME FileTimeOf(ULONGLONG value);
// The last-write time of a host file in 100-ns units since 1601.
ULONGLONG LastWriteOf(const std::filesystem::path& file);

// A new file record: name relative to the game folder, flags, parts by name.
std::unique_ptr<CCheckFile> MakeRecord(const std::string& name, DWORD flags, const std::vector<std::string>& parts,
                                       ULONGLONG creation = 132223104000000000ull,
                                       ULONGLONG lastWrite = 132223104012345670ull);

// The record with the sizes its parts have in `folder` (the folder the part names are relative to,
// a query left out): each part's download size, and the file's size (a raw file's bytes, or the
// decoded sizes in the containers' headers), as a file information would list them.
std::unique_ptr<CCheckFile> ListAsServed(std::unique_ptr<CCheckFile> record, const std::filesystem::path& folder);

// A window on the test's user-interface thread that records the engine's notifications.
class NotifyWindow {
 public:
  NotifyWindow();
  ~NotifyWindow();
  HWND Handle() const;
  const std::vector<Note>& Notes() const;
  // Pumps until a final code arrived (real time, a generous limit); false when none came.
  bool WaitForFinal();
  // Pumps until the condition holds; false after the limit.
  bool PumpUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(60));

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// An install worker whose update list holds the given records, with its game folder.
class WorkerWithFiles {
 public:
  explicit WorkerWithFiles(const std::filesystem::path& gameFolder);
  ~WorkerWithFiles();
  // Takes the record into the all-files and update lists.
  CCheckFile* Add(std::unique_ptr<CCheckFile> record);
  void BeginUpdateEnum() { worker_.BeginUpdateEnum(); }
  void ForgetGameFolder() { app_.gameFolder.reset(); }
  CCheckerCore& Worker() { return worker_; }

 private:
  worker_test::FakeApp app_;
  CCheckerCore worker_;
};

}  // namespace dltest
