// The kernel object behind a file handle, and what the file calls share about entries on disk.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/base/handles.h"
#include "platform/time/filetime.h"

namespace plat::fs {

class FileObject : public plat::KernelObject {
 public:
  FileObject(int fd, std::string hostPath) noexcept
      : KernelObject(plat::HandleKind::File), fd_(fd), hostPath_(std::move(hostPath)) {}
  ~FileObject() override;
  BOOL Close() override;

  int Fd() const noexcept { return fd_; }
  const std::string& HostPath() const noexcept { return hostPath_; }

 private:
  int fd_;
  std::string hostPath_;
};

// The open file behind a handle, else null with error 6.
std::shared_ptr<FileObject> FileOfHandle(HANDLE handle);

// What Windows reports about an entry: attributes, the three times, the size.
struct EntryInfo {
  DWORD attributes;
  FILETIME creation;  // the birth time where the file system keeps one, else the write time
  FILETIME access;
  FILETIME write;
  ULONGLONG size;
};

// Reads the entry a host path names; nothing with errno set.
std::optional<EntryInfo> StatEntry(const std::string& hostPath);

}  // namespace plat::fs
