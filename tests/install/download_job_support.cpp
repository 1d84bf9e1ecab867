/*
 * Builds the records, part contents and windows that download tests need, and turns recorded
 * notifications into values that are easy to compare. A record is made with its names, flags and
 * times, then gets its sizes from the files the server will hand out, so those files must exist
 * first. Notifications reach the recording window only while its thread pumps messages, which the
 * wait functions do between looks at their condition.
 */
#include "download_job_support.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/framework.h"
#include "platform/ui/message_queue.h"
#include "util/download_notify_codes.h"
#include "worker_access.h"
#include "xvd_fixtures.h"

namespace dltest {

std::string Describe(const std::vector<Note>& notes) {
  std::ostringstream out;
  for (const Note& note : notes) out << note.code << ":" << note.value << " ";
  return out.str();
}

std::vector<Note> WithoutBytes(const std::vector<Note>& notes) {
  std::vector<Note> out;
  for (const Note& note : notes) {
    if (note.code != DLNOTIFY_BYTES) out.push_back(note);
  }
  return out;
}

long long SumOfBytes(const std::vector<Note>& notes) {
  long long sum = 0;
  for (const Note& note : notes) {
    // The value is a byte count that was narrowed to int. Going through DWORD brings back counts
    // above 2^31, so -1 adds 4294967295 and does not take 1 off the sum.
    if (note.code == DLNOTIFY_BYTES) sum += static_cast<DWORD>(note.value);
  }
  return sum;
}

// Everything but the four progress codes counts as an end, so a code this function does not know
// also ends a wait.
bool IsFinal(UINT code) {
  return code != DLNOTIFY_TOTAL_SIZE && code != DLNOTIFY_BYTES && code != DLNOTIFY_STARTED &&
         code != DLNOTIFY_FILE_DONE;
}

std::string Container(const std::string& data) {
  const xvdtest::Bytes bytes(data.begin(), data.end());
  const xvdtest::Bytes container = xvdtest::ContainerOf(bytes);
  return std::string(container.begin(), container.end());
}

std::string SampleBytes(size_t size, unsigned seed) {
  const xvdtest::Bytes bytes = xvdtest::GameLikeData(size, seed);
  return std::string(bytes.begin(), bytes.end());
}

FILETIME FileTimeOf(ULONGLONG value) {
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

ULONGLONG LastWriteOf(const std::filesystem::path& file) {
  struct stat info {};
  // A missing file gives 0 and no exception, so a comparison with an expected time simply fails.
  if (::stat(file.c_str(), &info) != 0) return 0;
  return static_cast<ULONGLONG>(info.st_mtim.tv_sec) * 10000000ull + 116444736000000000ull +
         static_cast<ULONGLONG>(info.st_mtim.tv_nsec) / 100;
}

std::unique_ptr<CCheckFile> MakeRecord(const std::string& name, DWORD flags, const std::vector<std::string>& parts,
                                       ULONGLONG creation, ULONGLONG lastWrite) {
  auto record = std::make_unique<CCheckFile>();
  record->m_strName = name.c_str();
  record->m_dwFlags = flags;
  record->m_ftCreation = FileTimeOf(creation);
  record->m_ftLastWrite = FileTimeOf(lastWrite);
  // The array must have its length before the loop stores names by index. The sizes are not set
  // here: ListAsServed fills them.
  record->m_parts.SetSize(static_cast<INT_PTR>(parts.size()));
  for (size_t i = 0; i < parts.size(); ++i) record->m_parts[static_cast<INT_PTR>(i)].m_strPartName = parts[i].c_str();
  return record;
}

std::unique_ptr<CCheckFile> ListAsServed(std::unique_ptr<CCheckFile> record, const std::filesystem::path& folder) {
  const bool compressed = (record->m_dwFlags & CHECKFILE_UNCOMPRESSED) == 0;
  // The parts add up from zero. For compressed parts, bytes 4 to 7 are read lowest first, so 70 11
  // 01 00 in hex gives 70000. A container shorter than 12 bytes adds nothing.
  record->m_qwSize = 0;
  for (INT_PTR i = 0; i < record->m_parts.GetSize(); ++i) {
    CDLFileInfo& part = record->m_parts[i];
    const std::string name(part.m_strPartName.GetString());
    // Server options follow the question mark and are no part of the file name:
    // "flaky?failsends=5" is read from "flaky". Without one, find gives npos and the whole name
    // stays.
    std::ifstream in(folder / name.substr(0, name.find('?')), std::ios::binary);
    // A file that cannot be opened reads as empty, so a part missing on the server gets size 0.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    part.m_qwDownloadSize = bytes.size();
    if (!compressed) {
      record->m_qwSize += bytes.size();
    } else if (bytes.size() >= 12) {
      // A container's header holds its decoded size.
      record->m_qwSize += static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8 |
                          static_cast<unsigned char>(bytes[6]) << 16 |
                          static_cast<ULONGLONG>(static_cast<unsigned char>(bytes[7])) << 24;
    }
  }
  return record;
}

namespace {

constexpr const char* kClassName = "DownloadNotifyTest";

class CNotifyWindow : public CWnd {
 public:
  std::vector<Note> notes;

  BOOL Make() {
    WNDCLASSEXA existing{};
    // A class name can be registered only once in a process, and each test may make a window, so a
    // later one finds the class already there.
    if (!GetClassInfoExA(nullptr, kClassName, &existing)) {
      WNDCLASSEXA wc{};
      // AfxWndProc leads messages to the C++ object's WindowProc, where the notes are taken.
      wc.lpfnWndProc = AfxWndProc;
      wc.lpszClassName = kClassName;
      RegisterClassExA(&wc);
    }
    return CreateEx(0, kClassName, "notify", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kNotifyMessage) {
      // The code travels in wParam and the value in lParam, and notes keep the order of arrival.
      notes.push_back(Note{static_cast<UINT>(wParam), static_cast<int>(lParam)});
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

}  // namespace

struct NotifyWindow::Impl {
  CNotifyWindow window;
};

NotifyWindow::NotifyWindow() : impl_(std::make_unique<Impl>()) { EXPECT_TRUE(impl_->window.Make()); }

NotifyWindow::~NotifyWindow() {
  // The window may already be gone, or may never have been made.
  if (impl_->window.GetSafeHwnd() != nullptr) impl_->window.DestroyWindow();
}

HWND NotifyWindow::Handle() const { return impl_->window.GetSafeHwnd(); }

const std::vector<Note>& NotifyWindow::Notes() const { return impl_->window.notes; }

bool NotifyWindow::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  // Pumping is the step between two looks at the condition. Waiting without it would leave the
  // notifications undelivered on this very thread.
  return testpeers::PartsServer::WaitUntil(condition, [] { plat::ui::PumpUntilIdle(true); }, limit);
}

bool NotifyWindow::WaitForFinal() {
  return PumpUntil([this] {
    // The search covers all notes from the start, so a final code that arrived before the call
    // also ends the wait.
    for (const Note& note : Notes()) {
      if (IsFinal(note.code)) return true;
    }
    return false;
  });
}

WorkerWithFiles::WorkerWithFiles(const std::filesystem::path& gameFolder) {
  app_.gameFolder = gameFolder.string();
  worker_.SetAppServices(&app_);
}

WorkerWithFiles::~WorkerWithFiles() = default;

CCheckFile* WorkerWithFiles::Add(std::unique_ptr<CCheckFile> record) {
  // The worker's lists hold plain pointers, so the record leaves its unique_ptr. Both lists get
  // the same object, and a flag set through one is seen through the other.
  CCheckFile* file = record.release();
  CCheckerCoreTestAccess::AllFiles(worker_).AddTail(file);
  CCheckerCoreTestAccess::UpdateFiles(worker_).AddTail(file);
  // Starts the enumeration afresh, now that the list has a new tail.
  worker_.BeginUpdateEnum();
  return file;
}

}  // namespace dltest
